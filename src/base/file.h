#pragma once
// Files read and written whole: a descriptor owner, reads bounded by a
// limit, and the one way this program replaces a file.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pn {

// Detail of a file-system failure: the system's error number.
struct FileError : ErrorDetail {
  int code = 0;
  explicit FileError(int c) : code(c) {}
};

// "<op> <path>: <reason>" carrying a FileError.
Error FileSystemError(std::string_view op, std::string_view path, int code);

// Closes the descriptor when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int Release();
  // Closes the descriptor now; the error number of a failed close, or 0.
  int Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The folder part of `path`: "." without a slash, "/" for the root.
std::string ParentDir(const std::string& path);
// The part of `path` after its last slash.
std::string BaseName(const std::string& path);

// Creates `dir` and every missing ancestor with `mode`.
Status MakeDirs(const std::string& dir, mode_t mode = 0700);

// Writes all of `bytes` to `fd`; `path` names the file in errors.
Status WriteAll(int fd, std::string_view bytes, std::string_view path);

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Detail of a read refused because the input passed its limit.
struct InputTooLarge : ErrorDetail {
  std::size_t limit = 0;
  explicit InputTooLarge(std::size_t l) : limit(l) {}
};

// Everything `fd` (a file, device, pipe or standard input) yields up to its
// end, refused ("read <name>: input larger than <limit>") as soon as it
// passes `limit`: a device or pipe that never ends fails once the limit is
// read, a regular file larger than the limit without being read. Reading,
// or refusing, holds at most the limit in memory. A folder is refused with
// "read <name>: is a directory"; with `regular_only` so are devices, pipes
// and sockets.
Result<std::string> ReadBounded(int fd, std::string_view name, std::size_t limit, bool regular_only = false);

struct ReadOptions {
  std::size_t limit = kNoLimit;
  bool follow_link = true;    // false: a symbolic link is refused
  bool regular_only = false;  // true: devices, pipes and sockets are refused
};

// The whole content of the file (or device, or pipe) at `path`, read as
// ReadBounded reads.
Result<std::string> ReadFile(const std::string& path, const ReadOptions& options = {});

struct ReplaceOptions {
  // The mode of a new file (and of an existing one when `force_mode`);
  // otherwise an existing file keeps its own.
  mode_t mode = 0600;
  bool force_mode = false;
  // Takes the process's file-creation mask off `mode`, as open(2) would.
  bool apply_umask = false;
  // Replaces the target of a symbolic link, so that a linked file stays
  // linked; otherwise the link itself is replaced.
  bool follow_link = false;
  // An existing file must be writable, as for a write in place.
  bool existing_must_be_writable = false;
  // Creates the missing folders (mode 0700) first.
  bool make_dirs = false;
};

// Replaces `path` with `bytes` so that a reader, or a crash, sees the old or
// the new content, never a mix or a truncated file: the bytes go to a
// temporary file beside the target (".<name>.tmp-<pid>-<n>", unnamed until
// complete where the file system allows), which is synced and renamed over
// the target; then the folder is synced. Temporary files that ended
// processes left beside the target are removed first. On failure the target
// is untouched and no temporary file remains.
Status ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options = {});
// The same for content too large to hold: `write` writes it to the
// temporary file's descriptor (`name`, the target, for its errors).
Status ReplaceFileWith(const std::string& path, const std::function<Status(int fd, std::string_view name)>& write,
                       const ReplaceOptions& options = {});

// Removes the temporary files of `base` in `dir` whose process has ended.
void RemoveStaleTemporaryFiles(const std::string& dir, const std::string& base);

}  // namespace pn
