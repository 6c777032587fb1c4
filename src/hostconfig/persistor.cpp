#include "hostconfig/persistor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "hostconfig/paths.h"

namespace pn::hostconfig {

Error FileSystemError(std::string_view op, std::string_view path, int code) {
  std::string text = std::string(op) + " " + std::string(path) + ": " + std::strerror(code);
  return Error::With(std::move(text), FileError(code));
}

bool IsPermissionError(const Error& err) {
  const auto* fe = err.As<FileError>();
  return fe != nullptr && (fe->code == EACCES || fe->code == EPERM);
}

namespace {

std::string ParentDir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Closes the descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

Result<std::string> ReadAll(const std::string& path) {
  Fd f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return Fail(FileSystemError("open", path, errno));
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(FileSystemError("read", path, errno));
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

Status WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(FileSystemError("write", path, errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The file a save must replace: the target of a symbolic link, so that a
// linked configuration stays linked.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// Writes in place, for a directory where no temporary file may be created.
Status WriteInPlace(const std::string& path, std::string_view bytes) {
  Fd f{open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
  if (f.fd < 0) return Fail(FileSystemError("open", path, errno));
  PN_CHECK(WriteAll(f.fd, bytes, path));
  if (fsync(f.fd) != 0) return Fail(FileSystemError("sync", path, errno));
  return {};
}

void SyncDir(const std::string& dir) {
  Fd d{open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) fsync(d.fd);  // best effort: the rename is already visible
}

}  // namespace

Status MakeDirs(const std::string& dir) {
  struct stat st;
  if (dir.empty() || stat(dir.c_str(), &st) == 0) {
    if (!dir.empty() && !S_ISDIR(st.st_mode)) return Fail(FileSystemError("mkdir", dir, ENOTDIR));
    return {};
  }
  std::string parent = ParentDir(dir);
  if (parent != dir) PN_CHECK(MakeDirs(parent));
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Fail(FileSystemError("mkdir", dir, errno));
  return {};
}

namespace {

// A new file in `dir` holding nothing yet. Prefers an unnamed file that gets
// a name only when complete, so that a process killed while writing leaves
// nothing behind; falls back to a named temporary file.
struct TempFile {
  Fd f;
  std::string name;  // named: its path; unnamed: empty until linked
  bool unnamed = false;

  ~TempFile() {
    if (!name.empty()) unlink(name.c_str());
  }

  int Open(const std::string& dir, const std::string& base) {
    f.fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (f.fd >= 0) {
      unnamed = true;
      return 0;
    }
    name = dir + "/." + base + ".tmp-XXXXXX";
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
      std::string candidate = dir + "/." + base + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
      if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name = candidate;
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }
};

}  // namespace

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
  TempFile temp;
  if (int err = temp.Open(dir, base); err != 0) {
    if (err == EACCES || err == EPERM) return WriteInPlace(target, bytes);
    return Fail(FileSystemError("open", target, err));
  }
  if (fchmod(temp.f.fd, mode) != 0) return Fail(FileSystemError("chmod", target, errno));
  PN_CHECK(WriteAll(temp.f.fd, bytes, target));
  if (fsync(temp.f.fd) != 0) return Fail(FileSystemError("sync", target, errno));
  if (int err = temp.Link(dir, base); err != 0) return Fail(FileSystemError("link", target, err));
  if (rename(temp.name.c_str(), target.c_str()) != 0) return Fail(FileSystemError("rename", target, errno));
  temp.name.clear();  // now the file itself
  SyncDir(dir);
  return {};
}

bool DiskPersistor::Exists() { return FileExists(file_path_); }

Status DiskPersistor::Load(DataInterface& data) {
  Status outcome = MakeDirs(ParentDir(file_path_));
  if (outcome) {
    auto bytes = ReadAll(file_path_);
    outcome = bytes ? data.Unmarshal(*bytes) : Status(std::unexpected(bytes.error()));
  }
  if (outcome) return {};
  if (IsPermissionError(outcome.error())) return outcome;
  return Save(data);
}

Status DiskPersistor::Save(const DataInterface& data) {
  PN_TRY(std::string bytes, data.Marshal());
  return WriteFileAtomic(file_path_, bytes);
}

}  // namespace pn::hostconfig
