#pragma once
// Folders that refuse writes, for tests of what a failed save leaves behind.
// Both undo themselves on destruction. `ok()` is false where the machine
// does not allow them; tests then skip.
#include <string>

namespace pn::testing {

// Makes an existing folder read-only for everyone: a read-only bind mount
// when running as root (whom permissions do not bind), else mode 0500.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string dir);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  bool ok_ = false;
};

// A tmpfs of `bytes` bytes mounted on an existing empty folder (root only).
class SmallFileSystem {
 public:
  SmallFileSystem(std::string dir, std::size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string dir_;
  bool ok_ = false;
};

}  // namespace pn::testing
