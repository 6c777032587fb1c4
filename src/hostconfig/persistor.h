#pragma once
// Load and save of one record as one JSON file.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/file.h"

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

using ::pn::FileError;

// True for an access-denied failure of the file system.
bool IsPermissionError(const Error& err);

// The persistor over one file. Holds no open file and no cache.
class DiskPersistor : public Persistor {
 public:
  explicit DiskPersistor(std::string file_path) : file_path_(std::move(file_path)) {}

  bool Exists() override;
  // Fills `data` from the file. A missing or undecodable file is repaired by
  // saving `data` as it stands; an access-denied failure is returned as is.
  // An undecodable file is first kept beside it (KeepDamagedCopy) and a
  // warning names the copy; when no copy can be made, the file is left alone
  // and the failure returned.
  Status Load(DataInterface& data) override;
  // Replaces the file with data.Marshal() through WriteFileAtomic: never in
  // place, so a failed or killed save leaves the file whole.
  Status Save(const DataInterface& data) override;

  const std::string& file_path() const { return file_path_; }

 private:
  std::string file_path_;
};

// Where the persistor's warnings for the user go: a line of text, already
// translated. Standard error unless replaced (tests).
extern std::function<void(const std::string&)> WarnUser;

}  // namespace pn::hostconfig
