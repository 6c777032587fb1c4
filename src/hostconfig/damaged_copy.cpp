/*
 * Preserves the raw bytes of a file before it is repaired by writing them to a new sibling file
 * named with the UTC time, created exclusively so that no existing file is replaced.
 */
#include "hostconfig/damaged_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "base/file.h"

namespace pn::hostconfig {
namespace {

// "20261216T150102Z"
std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

}  // namespace

Result<std::string> KeepDamagedCopy(const std::string& path, std::string_view bytes) {
  struct stat st;
  // Only the permission bits of the original are kept; if it cannot be stat'ed the copy gets 0600.
  const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  const std::string stem = path + ".damaged-" + UtcStamp();
  // Up to 100 names are tried, stem then stem-2 to stem-100; when all exist the result is EEXIST
  // on the stem.
  for (int n = 1; n <= 100; ++n) {
    std::string copy = n == 1 ? stem : stem + "-" + std::to_string(n);
    UniqueFd f{open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (!f.ok() && errno == EEXIST) continue;
    if (!f.ok()) return Fail(FileSystemError("create", copy, errno));
    Status written = WriteAll(f.get(), bytes, copy);
    if (written && fchmod(f.get(), mode) != 0) written = Fail(FileSystemError("chmod", copy, errno));
    if (written && fsync(f.get()) != 0) written = Fail(FileSystemError("sync", copy, errno));
    if (!written) {
      unlink(copy.c_str());
      return Fail(written.error());
    }
    return copy;
  }
  return Fail(FileSystemError("create", stem, EEXIST));
}

}  // namespace pn::hostconfig
