#pragma once
// One file-backed record: loaded once on first use, guarded by a read/write
// lock, written in full (from the record) or raw (from the map of what was
// read, so that keys unknown to the record survive).
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "hostconfig/core_config.h"

namespace pn::hostconfig {

template <class Data>
class ConfigStore {
 public:
  ConfigStore(std::shared_ptr<Persistor> persistor, ErrorHandler on_error, Data initial = Data{})
      : data_(std::move(initial)), persistor_(std::move(persistor)), on_error_(std::move(on_error)) {}

  // Runs `f` on the record under the read lock and returns its result.
  template <class F>
  auto Read(F&& f) {
    std::shared_lock lock(lock_);
    Init();
    return f(static_cast<const Data&>(data_));
  }

  // Applies `change`, stamps the record (`stamp`), rebuilds `raw` from it and
  // saves the record.
  template <class F>
  void Write(F&& change) {
    std::unique_lock lock(lock_);
    Init();
    change(data_);
    data_.Stamp();
    data_.raw = ToGenericMap(data_.FileForm());
    if (auto st = persistor_->Save(data_); !st) on_error_(st.error());
  }

  // Sets one text field and the same key of `raw`, then saves `raw`. A
  // failed save reaches the handler as SessionNotSaved.
  void WriteRaw(std::string Data::*field, std::string_view key, const std::string& value) {
    std::unique_lock lock(lock_);
    Init();
    data_.*field = value;
    data_.raw.set(key, json::Value(value));
    if (auto st = persistor_->Save(RawData(data_.raw)); !st)
      on_error_(Error::With(st.error().message(), SessionNotSaved{}));
  }

 private:
  // The one-time load; runs inside the caller's lock and is never retried.
  void Init() {
    std::lock_guard guard(init_mutex_);
    if (loaded_) return;
    loaded_ = true;
    auto st = persistor_->Load(data_);
    // A file that was created or repaired (not read) holds the record as it
    // stands; mirror that, so that a raw write keeps the whole record
    // instead of writing a file with the one new key.
    if (!st) {
      on_error_(st.error());
      return;
    }
    if (data_.raw.members().empty()) data_.raw = ToGenericMap(data_.FileForm());
  }

  Data data_;
  std::shared_ptr<Persistor> persistor_;
  ErrorHandler on_error_;
  std::shared_mutex lock_;
  std::mutex init_mutex_;
  bool loaded_ = false;
};

}  // namespace pn::hostconfig
