#pragma once
// Small POSIX file helpers of the persistor: whole reads and writes that
// report failures as FileSystemError values.
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace pn::hostconfig {

// Closes the descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// "<op> <path>: <reason>" carrying a FileError.
Error FileSystemError(std::string_view op, std::string_view path, int code);

// The directory part of `path`: "." without a slash, "/" for the root.
std::string ParentDir(const std::string& path);
Result<std::string> ReadAll(const std::string& path);
Status WriteAll(int fd, std::string_view bytes, const std::string& path);
// Creates `dir` and every missing ancestor with mode 0700.
Status MakeDirs(const std::string& dir);

}  // namespace pn::hostconfig
