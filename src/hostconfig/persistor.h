#pragma once
// Load and save of one record as one JSON file.
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pn::hostconfig {

// Anything that can be stored in a file.
class DataInterface {
 public:
  virtual ~DataInterface() = default;
  // The complete file content.
  virtual Result<std::string> Marshal() const = 0;
  // Replaces or fills the record from a file's content.
  virtual Status Unmarshal(std::string_view bytes) = 0;
};

class Persistor {
 public:
  virtual ~Persistor() = default;
  virtual bool Exists() = 0;
  virtual Status Load(DataInterface& data) = 0;
  virtual Status Save(const DataInterface& data) = 0;
};

// Detail of a file-system failure: the system's error number.
struct FileError : ErrorDetail {
  int code = 0;
  explicit FileError(int c) : code(c) {}
};

// "<op> <path>: <reason>" carrying a FileError.
Error FileSystemError(std::string_view op, std::string_view path, int code);
// True for an access-denied failure of the file system.
bool IsPermissionError(const Error& err);

// The persistor over one file. Holds no open file and no cache.
class DiskPersistor : public Persistor {
 public:
  explicit DiskPersistor(std::string file_path) : file_path_(std::move(file_path)) {}

  bool Exists() override;
  // Fills `data` from the file. A missing or undecodable file is repaired by
  // saving `data` as it stands; an access-denied failure is returned as is.
  Status Load(DataInterface& data) override;
  // Replaces the file with data.Marshal(), atomically: the bytes go to a
  // temporary file in the same directory, which is flushed to disk and then
  // renamed over the file. A reader (or a crash) sees the old or the new
  // content, never a mix or a truncated file. An existing file keeps its mode.
  Status Save(const DataInterface& data) override;

  const std::string& file_path() const { return file_path_; }

 private:
  std::string file_path_;
};

// Creates `dir` and every missing ancestor with mode 0700.
Status MakeDirs(const std::string& dir);
// Writes `bytes` to `path` atomically (see DiskPersistor::Save).
Status WriteFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace pn::hostconfig
