/*
 * Replaces a file atomically: CreateSibling makes a uniquely named temporary in the target's
 * folder, WriteAll writes and flushes it, and ReplaceFile renames it over the target and then
 * flushes the folder. Once the temporary exists, any failure up to the rename removes it and
 * returns the first error met.
 */
#include "kvstore/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace pn::kvstore {
namespace {

// "a.txt" gives ".", "/a" gives "/", and "x/y/z" gives "x/y".
std::string Folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Error SystemError(std::string_view op, const std::string& path, int err) {
  return Error(std::string(op) + " " + path + ": " + std::strerror(err));
}

// A fresh file next to `path`, created exclusively so that nothing else is
// overwritten; mode 0666 lets the file-creation mask decide.
Result<std::pair<int, std::string>> CreateSibling(const std::string& path) {
  std::random_device rd;
  // Up to 16 random names are tried; only EEXIST retries, any other error stops at once, and 16
  // collisions report EEXIST. Staying in the same folder keeps the rename within one file system.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = Folder(path) + "/." + BaseName(path) + ".tmp-" + std::to_string(::getpid()) + "-" +
                       std::to_string(rd() % 1000000);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{fd, temp};
    if (errno != EEXIST) return Fail(SystemError("open", path, errno));
  }
  return Fail(SystemError("open", path, EEXIST));
}

Status WriteAll(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    // Interrupted writes are retried, and short writes continue with the remainder.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(SystemError("write", path, errno));
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) return Fail(SystemError("sync", path, errno));
  return {};
}

}  // namespace

Status ReplaceFile(const std::string& path, std::string_view content) {
  PN_TRY(auto created, CreateSibling(path));
  auto [fd, temp] = created;
  Status written = WriteAll(fd, content, path);
  // A close failure is recorded only when writing succeeded, so the first error is the one
  // returned.
  if (::close(fd) != 0 && written) written = Fail(SystemError("close", path, errno));
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = Fail(SystemError("rename", path, errno));
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  // Make the rename itself durable; a failure here loses nothing.
  if (int dir = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace pn::kvstore
