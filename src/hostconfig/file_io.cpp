/*
 * Implements the file helpers with raw POSIX calls, retrying reads and writes interrupted by
 * signals and turning each failing errno into a FileSystemError.
 */
#include "hostconfig/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "hostconfig/persistor.h"

namespace pn::hostconfig {

Error FileSystemError(std::string_view op, std::string_view path, int code) {
  std::string text = std::string(op) + " " + std::string(path) + ": " + std::strerror(code);
  return Error::With(std::move(text), FileError(code));
}

// Examples: "a/b" gives "a", "/a" gives "/", "a" gives ".", and "a/b/" gives "a/b" since only the
// last slash is looked at.
std::string ParentDir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<std::string> ReadAll(const std::string& path) {
  Fd f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return Fail(FileSystemError("open", path, errno));
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(FileSystemError("read", path, errno));
    // A zero-byte read is end of file; the whole content is returned in one string.
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

Status WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(FileSystemError("write", path, errno));
    // write may accept fewer bytes than asked; the rest is sent on the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status MakeDirs(const std::string& dir) {
  struct stat st;
  if (dir.empty() || stat(dir.c_str(), &st) == 0) {
    if (!dir.empty() && !S_ISDIR(st.st_mode)) return Fail(FileSystemError("mkdir", dir, ENOTDIR));
    return {};
  }
  std::string parent = ParentDir(dir);
  // Recursion stops when ParentDir returns its input, as for "/" or "."; an existing path that is
  // not a directory fails with ENOTDIR.
  if (parent != dir) PN_CHECK(MakeDirs(parent));
  // EEXIST is accepted in case the directory appeared after the stat check.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Fail(FileSystemError("mkdir", dir, errno));
  return {};
}

}  // namespace pn::hostconfig
