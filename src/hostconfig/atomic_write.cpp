#include "hostconfig/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "hostconfig/file_io.h"

namespace pn::hostconfig {
namespace {

std::string TempPrefix(const std::string& base) { return "." + base + ".tmp-"; }

// The file a save must replace: the target of a symbolic link, so that a
// linked configuration stays linked.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

void SyncDir(const std::string& dir) {
  Fd d{open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) fsync(d.fd);  // best effort: the rename is already visible
}

// A new file in `dir` holding nothing yet. Prefers an unnamed file that gets
// a name only when complete, so that a process killed while writing leaves
// nothing behind; falls back to a named temporary file.
struct TempFile {
  Fd f;
  std::string name;  // named: its path; unnamed: empty until linked
  bool unnamed = false;

  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!name.empty()) unlink(name.c_str());
  }

  int Open(const std::string& dir, const std::string& base) {
    f.fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (f.fd >= 0) {
      unnamed = true;
      return 0;
    }
    name = dir + "/" + TempPrefix(base) + std::to_string(getpid()) + "-XXXXXX";
    f.fd = mkstemp(name.data());
    if (f.fd < 0) {
      int err = errno;
      name.clear();
      return err;
    }
    return 0;
  }

  // Gives an unnamed file a temporary name in `dir`.
  int Link(const std::string& dir, const std::string& base) {
    if (!unnamed) return 0;
    std::string proc = "/proc/self/fd/" + std::to_string(f.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = dir + "/" + TempPrefix(base) + std::to_string(getpid()) + "-" + std::to_string(attempt);
      if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name = candidate;
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }
};

// The process id in a temporary file's name after its prefix, or 0.
pid_t OwnerOf(std::string_view rest) {
  long pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (ec != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != '-') return 0;
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void RemoveStaleTemporaryFiles(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = TempPrefix(base);
  while (const dirent* entry = readdir(d)) {
    std::string_view name(entry->d_name);
    if (name.substr(0, prefix.size()) != prefix) continue;
    pid_t owner = OwnerOf(name.substr(prefix.size()));
    if (owner == 0 || owner == getpid() || !ProcessGone(owner)) continue;
    unlinkat(dirfd(d), entry->d_name, 0);  // best effort: another save may have removed it
  }
  closedir(d);
}

Status WriteFileAtomic(const std::string& path, std::string_view bytes) {
  const std::string target = ResolveTarget(path);
  mode_t mode = 0600;
  {
    // An existing file must be writable, as for an in-place write; its mode
    // carries over to the replacement.
    Fd existing{open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)};
    if (existing.fd < 0 && errno != ENOENT) return Fail(FileSystemError("open", target, errno));
    struct stat st;
    if (existing.fd >= 0 && fstat(existing.fd, &st) == 0) mode = st.st_mode & 07777;
  }
  const std::string dir = ParentDir(target);
  const std::string base = target.substr(target.find_last_of('/') + 1);
  RemoveStaleTemporaryFiles(dir, base);
  TempFile temp;
  if (int err = temp.Open(dir, base); err != 0) return Fail(FileSystemError("create a temporary file in", dir, err));
  if (fchmod(temp.f.fd, mode) != 0) return Fail(FileSystemError("chmod", target, errno));
  PN_CHECK(WriteAll(temp.f.fd, bytes, target));
  if (fsync(temp.f.fd) != 0) return Fail(FileSystemError("sync", target, errno));
  if (int err = temp.Link(dir, base); err != 0) return Fail(FileSystemError("link", target, err));
  if (rename(temp.name.c_str(), target.c_str()) != 0) return Fail(FileSystemError("rename", target, errno));
  temp.name.clear();  // now the file itself
  SyncDir(dir);
  return {};
}

}  // namespace pn::hostconfig
