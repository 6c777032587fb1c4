#include "cache/cache_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "hostconfig/file_io.h"

namespace pn::cache {
namespace {

// Far above any real cache; a bigger file is not ours and is not read.
constexpr off_t kMaxBytes = 4 * 1024 * 1024;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  struct stat st;
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxBytes) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::string dir = path.substr(0, path.find_last_of('/'));
  if (!hostconfig::MakeDirs(dir)) return false;
  std::string temp = path + ".XXXXXX";
  Fd file{::mkostemp(temp.data(), O_CLOEXEC)};  // mode 0600
  if (file.fd < 0) return false;
  bool ok = ::fchmod(file.fd, 0600) == 0 && WriteAll(file.fd, bytes);
  ok = ::close(file.fd) == 0 && ok;
  file.fd = -1;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace pn::cache
