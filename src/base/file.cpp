#include "base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/huge_pages.h"

namespace pn {

Error FileSystemError(std::string_view op, std::string_view path, int code) {
  std::string text = std::string(op) + " " + std::string(path) + ": " + std::strerror(code);
  return Error::With(std::move(text), FileError(code));
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int UniqueFd::Release() { return std::exchange(fd_, -1); }

int UniqueFd::Reset(int fd) {
  int err = 0;
  if (fd_ >= 0 && ::close(fd_) != 0) err = errno;
  fd_ = fd;
  return err;
}

std::string ParentDir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Status MakeDirs(const std::string& dir, mode_t mode) {
  struct stat st;
  if (dir.empty() || ::stat(dir.c_str(), &st) == 0) {
    if (!dir.empty() && !S_ISDIR(st.st_mode)) return Fail(FileSystemError("mkdir", dir, ENOTDIR));
    return {};
  }
  std::string parent = ParentDir(dir);
  if (parent != dir) PN_CHECK(MakeDirs(parent, mode));
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return Fail(FileSystemError("mkdir", dir, errno));
  return {};
}

Status WriteAll(int fd, std::string_view bytes, std::string_view path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(FileSystemError("write", path, errno));
    if (n == 0) return Fail(FileSystemError("write", path, EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// ---- Bounded reads ----

namespace {

std::unexpected<Error> TooLarge(std::string_view name, std::size_t limit) {
  std::string size = limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit) + " bytes";
  return Fail(Error::With("read " + std::string(name) + ": input larger than " + size, InputTooLarge(limit)));
}

// Room for the next read. Where the size is unknown (a pipe, a device) the
// whole limit is reserved at once: pages never touched cost no memory, and a
// buffer that never moves is never held twice, as a doubling string's
// would be at the limit.
void MakeRoom(std::string& text, std::size_t limit) {
  if (text.size() < text.capacity()) return;
  std::size_t grown = limit != kNoLimit ? limit : std::max<std::size_t>(text.capacity() * 2, 64 * 1024);
  text.reserve(grown);
  // A large body (a bulk campaign) fills fresh memory: huge pages fault far
  // less often.
  AdviseHugePages(text.data() + text.size(), text.capacity() - text.size());
}

// True when `fd` has more to give; reads one byte at most.
Result<bool> HasMore(int fd, std::string_view name) {
  char probe;
  for (;;) {
    ssize_t n = ::read(fd, &probe, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(FileSystemError("read", name, errno));
    return n > 0;
  }
}

// Everything `fd` yields to its end, `text` reserved for `size_hint` bytes.
Result<std::string> ReadToEnd(int fd, std::string_view name, std::size_t limit, std::size_t size_hint) {
  std::string text;
  if (size_hint > 0) {
    // One byte more than expected, so that the end shows without growing.
    text.reserve(std::min(size_hint, limit) + 1);
    AdviseHugePages(text.data(), text.capacity());
  }
  for (;;) {
    if (text.size() >= limit) {
      PN_TRY(bool more, HasMore(fd, name));
      if (more) return TooLarge(name, limit);
      return text;
    }
    MakeRoom(text, limit);
    int err = 0;
    bool eof = false;
    const std::size_t start = text.size();
    const std::size_t room = std::min(text.capacity(), limit) - start;
    // The size the callback is handed is not relied on: g++ 12's library
    // hands it the grown capacity when the string had to grow.
    text.resize_and_overwrite(start + room, [&](char* data, std::size_t) {
      ssize_t n = ::read(fd, data + start, room);
      if (n < 0) err = errno;
      eof = n == 0;
      return start + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    });
    if (err == EINTR) continue;
    if (err != 0) return Fail(FileSystemError("read", name, err));
    if (eof) return text;
  }
}

}  // namespace

Result<std::string> ReadBounded(int fd, std::string_view name, std::size_t limit, bool regular_only) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(FileSystemError("read", name, errno));
  if (S_ISDIR(st.st_mode))
    return Fail(Error::With("read " + std::string(name) + ": is a directory", FileError(EISDIR)));
  const bool regular = S_ISREG(st.st_mode);
  if (regular_only && !regular) return Fail(FileSystemError("read", name, EINVAL));
  std::size_t size = 0;
  if (regular) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    size = static_cast<std::size_t>(st.st_size - std::clamp<off_t>(at, 0, st.st_size));
  }
  if (size > limit) return TooLarge(name, limit);  // known without reading it
  return ReadToEnd(fd, name, limit, size);
}

Result<std::string> ReadFile(const std::string& path, const ReadOptions& options) {
  UniqueFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | (options.follow_link ? 0 : O_NOFOLLOW))};
  if (!file.ok()) return Fail(FileSystemError("open", path, errno));
  return ReadBounded(file.get(), path, options.limit, options.regular_only);
}

// ---- Replacing a file ----

namespace {

std::string TempPrefix(const std::string& base) { return "." + base + ".tmp-"; }

std::string ResolveLink(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// The process's file-creation mask, read without changing it (umask(2)
// sets it, which would race with other threads creating files).
mode_t CurrentUmask() {
  if (auto status = ReadFile("/proc/self/status", {.limit = 1 << 16})) {
    if (auto at = status->find("\nUmask:\t"); at != std::string::npos) {
      unsigned mask = 0;
      const char* begin = status->data() + at + 8;
      if (std::from_chars(begin, status->data() + status->size(), mask, 8).ec == std::errc()) return mask;
    }
  }
  mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

// The mode the replacement gets, or an error when an existing file may not
// be replaced.
Result<mode_t> ReplacementMode(const std::string& target, const ReplaceOptions& options) {
  mode_t mode = options.apply_umask ? options.mode & ~CurrentUmask() : options.mode;
  if (options.existing_must_be_writable) {
    UniqueFd existing{::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW)};
    if (!existing.ok() && errno != ENOENT && errno != ELOOP) return Fail(FileSystemError("open", target, errno));
  }
  struct stat st;
  if (!options.force_mode && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  return mode;
}

void SyncDir(const std::string& dir) {
  UniqueFd d{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.ok()) ::fsync(d.get());  // best effort: the rename is already visible
}

// A new, empty file in `dir`. Prefers an unnamed file that gets a name only
// when complete, so that a process killed while writing leaves nothing
// behind; falls back to a named temporary file.
class TempFile {
 public:
  TempFile(std::string dir, std::string base) : dir_(std::move(dir)), base_(std::move(base)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }

  int fd() const { return file_.get(); }
  const std::string& name() const { return name_; }
  void Placed() { name_.clear(); }

  int Open() {
    file_.Reset(::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (file_.ok()) {
      unnamed_ = true;
      return 0;
    }
    std::string name = Candidate("XXXXXX");
    file_.Reset(::mkostemp(name.data(), O_CLOEXEC));
    if (!file_.ok()) return errno;
    name_ = std::move(name);
    return 0;
  }

  // Gives an unnamed file its temporary name.
  int Link() {
    if (!unnamed_) return 0;
    std::string proc = "/proc/self/fd/" + std::to_string(file_.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = Candidate(std::to_string(attempt));
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = std::move(candidate);
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  int Close() { return file_.Reset(); }

 private:
  std::string Candidate(const std::string& suffix) const {
    return dir_ + "/" + TempPrefix(base_) + std::to_string(::getpid()) + "-" + suffix;
  }

  std::string dir_, base_;
  UniqueFd file_;
  std::string name_;  // named: its path; unnamed: empty until linked
  bool unnamed_ = false;
};

// The process id in a temporary file's name after its prefix, or 0.
pid_t OwnerOf(std::string_view rest) {
  long pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (ec != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '-') return 0;
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void RemoveStaleTemporaryFiles(const std::string& dir, const std::string& base) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = TempPrefix(base);
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name(entry->d_name);
    if (!name.starts_with(prefix)) continue;
    pid_t owner = OwnerOf(name.substr(prefix.size()));
    if (owner == 0 || owner == ::getpid() || !ProcessGone(owner)) continue;
    ::unlinkat(::dirfd(d), entry->d_name, 0);  // best effort: another save may have removed it
  }
  ::closedir(d);
}

Status ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options) {
  return ReplaceFileWith(
      path, [&](int fd, std::string_view name) { return WriteAll(fd, bytes, name); }, options);
}

Status ReplaceFileWith(const std::string& path, const std::function<Status(int fd, std::string_view name)>& write,
                       const ReplaceOptions& options) {
  const std::string target = options.follow_link ? ResolveLink(path) : path;
  const std::string dir = ParentDir(target);
  if (options.make_dirs) PN_CHECK(MakeDirs(dir));
  PN_TRY(mode_t mode, ReplacementMode(target, options));
  const std::string base = BaseName(target);
  RemoveStaleTemporaryFiles(dir, base);
  TempFile temp(dir, base);
  if (int err = temp.Open(); err != 0) return Fail(FileSystemError("create a temporary file in", dir, err));
  if (::fchmod(temp.fd(), mode) != 0) return Fail(FileSystemError("chmod", target, errno));
  PN_CHECK(write(temp.fd(), target));
  if (::fsync(temp.fd()) != 0) return Fail(FileSystemError("sync", target, errno));
  if (int err = temp.Link(); err != 0) return Fail(FileSystemError("link", target, err));
  if (int err = temp.Close(); err != 0) return Fail(FileSystemError("close", target, err));
  if (::rename(temp.name().c_str(), target.c_str()) != 0) return Fail(FileSystemError("rename", target, errno));
  temp.Placed();
  SyncDir(dir);
  return {};
}

}  // namespace pn
