#pragma once
// The plug-in's own key-value store, kept as "config.json" in its plug-in
// directory. Values are JSON values; typed getters convert them with fixed,
// lenient rules and report PluginConfigInvalidTypeError when they cannot.
// Every change is written to the file at once.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"
#include "hostconfig/persistor.h"

namespace pn::shell {

using StringMap = std::map<std::string, json::Value>;

struct PluginConfigInvalidTypeError : ErrorDetail {
  std::string Key;
  std::string ExpectedType;
  json::Value Value;
  PluginConfigInvalidTypeError(std::string key, std::string expected, json::Value value)
      : Key(std::move(key)), ExpectedType(std::move(expected)), Value(std::move(value)) {}
  // "plugin config: invalid type of value for key '<key>', expected type <type>, but got <actual>".
  std::string Text() const;
};

// Typed getters return the converted value, or the error; on an error the
// caller's default (or an empty list or map) stands.
class PluginConfig {
 public:
  virtual ~PluginConfig() = default;
  virtual Status Erase(const std::string& key) = 0;
  virtual bool Exists(const std::string& key) = 0;
  virtual std::optional<json::Value> Get(const std::string& key) = 0;
  virtual Result<bool> GetBool(const std::string& key) = 0;
  virtual Result<bool> GetBoolWithDefault(const std::string& key, bool fallback) = 0;
  virtual Result<double> GetFloat(const std::string& key) = 0;
  virtual Result<std::vector<double>> GetFloatSlice(const std::string& key) = 0;
  virtual Result<double> GetFloatWithDefault(const std::string& key, double fallback) = 0;
  virtual Result<std::int64_t> GetInt(const std::string& key) = 0;
  virtual Result<std::vector<std::int64_t>> GetIntSlice(const std::string& key) = 0;
  virtual Result<std::int64_t> GetIntWithDefault(const std::string& key, std::int64_t fallback) = 0;
  virtual Result<std::string> GetString(const std::string& key) = 0;
  virtual Result<StringMap> GetStringMap(const std::string& key) = 0;
  virtual Result<std::map<std::string, std::string>> GetStringMapString(const std::string& key) = 0;
  virtual Result<std::vector<std::string>> GetStringSlice(const std::string& key) = 0;
  virtual Result<std::string> GetStringWithDefault(const std::string& key, const std::string& fallback) = 0;
  virtual json::Value GetWithDefault(const std::string& key, const json::Value& fallback) = 0;
  virtual Status Set(const std::string& key, const json::Value& value) = 0;
};

// The conversion rules, one value at a time (nullopt: does not convert).
std::optional<std::string> ConvertToString(const json::Value& v);
std::optional<bool> ConvertToBool(const json::Value& v);
std::optional<std::int64_t> ConvertToInt(const json::Value& v);
std::optional<double> ConvertToFloat(const json::Value& v);
// Shortest decimal text that reads back as `v`, never with an exponent.
std::string PlainNumberText(double v);

// The store over one file; nothing is read until the first operation.
class PluginConfigStore : public PluginConfig {
 public:
  explicit PluginConfigStore(std::shared_ptr<hostconfig::Persistor> persistor);
  ~PluginConfigStore() override;

  Status Erase(const std::string& key) override;
  bool Exists(const std::string& key) override;
  std::optional<json::Value> Get(const std::string& key) override;
  Result<bool> GetBool(const std::string& key) override;
  Result<bool> GetBoolWithDefault(const std::string& key, bool fallback) override;
  Result<double> GetFloat(const std::string& key) override;
  Result<std::vector<double>> GetFloatSlice(const std::string& key) override;
  Result<double> GetFloatWithDefault(const std::string& key, double fallback) override;
  Result<std::int64_t> GetInt(const std::string& key) override;
  Result<std::vector<std::int64_t>> GetIntSlice(const std::string& key) override;
  Result<std::int64_t> GetIntWithDefault(const std::string& key, std::int64_t fallback) override;
  Result<std::string> GetString(const std::string& key) override;
  Result<StringMap> GetStringMap(const std::string& key) override;
  Result<std::map<std::string, std::string>> GetStringMapString(const std::string& key) override;
  Result<std::vector<std::string>> GetStringSlice(const std::string& key) override;
  Result<std::string> GetStringWithDefault(const std::string& key, const std::string& fallback) override;
  json::Value GetWithDefault(const std::string& key, const json::Value& fallback) override;
  Status Set(const std::string& key, const json::Value& value) override;
  // The stored list as it is.
  Result<std::vector<json::Value>> GetSlice(const std::string& key);

  class Data;

 private:
  void Init();
  Status Save();

  std::shared_ptr<hostconfig::Persistor> persistor_;
  std::unique_ptr<Data> data_;
  std::shared_mutex lock_;
  std::mutex init_mutex_;
  bool loaded_ = false;
};

// The store over "config.json" in `plugin_dir`.
std::unique_ptr<PluginConfigStore> NewPluginConfig(const std::string& plugin_dir);

}  // namespace pn::shell
