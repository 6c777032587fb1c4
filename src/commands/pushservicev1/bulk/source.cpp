#include "commands/pushservicev1/bulk/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/file.h"

namespace pn::commands::pushservicev1::bulk {

struct BodySource::File {
  explicit File(int f) : fd(f) {}
  ~File() { ::close(fd); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd;
};

namespace {

std::unexpected<Error> SysFail(const std::string& what, const std::string& name, int err) {
  return Fail(what + " " + name + ": " + std::strerror(err));
}

// Whether a body starting with `bytes` may still be a list (or null): its
// first byte that is not a blank, if any, opens one.
bool MayBeAList(std::string_view bytes) {
  std::size_t first = bytes.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos || std::string_view("[{n").find(bytes[first]) != std::string_view::npos;
}

// Copies everything `in` yields into `out`; the bytes copied. Input that
// cannot be a list at all (an endless /dev/zero, `yes`) is not copied past
// its first piece, which is enough for the reader's error.
Result<std::uint64_t> Spool(int in, int out, const std::string& name) {
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<char> buf(kChunk);
  std::uint64_t total = 0;
  bool started = false;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysFail("read", name, errno);
    if (n == 0) return total;
    std::string_view piece(buf.data(), static_cast<std::size_t>(n));
    PN_CHECK(WriteAll(out, piece, "temporary file"));
    total += piece.size();
    if (!started && piece.find_first_not_of(" \t\r\n") != std::string_view::npos) {
      started = true;
      if (!MayBeAList(piece)) return total;
    }
  }
}

}  // namespace

Result<int> OpenScratchFile() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env && *env ? env : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string path = dir + "/pn-bulk-XXXXXX";
  fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return SysFail("create temporary file in", dir, errno);
  ::unlink(path.c_str());
  return fd;
}

BodySource BodySource::FromText(std::string text) {
  BodySource source;
  source.size_ = text.size();
  source.text_ = std::make_shared<const std::string>(std::move(text));
  return source;
}

Result<BodySource> BodySource::Open(const std::string& value, bool as_file) {
  if (value != "@-" && !as_file) return FromText(value);
  BodySource source;
  int fd = STDIN_FILENO;
  source.name_ = "standard input";
  if (value != "@-") {
    source.name_ = value.substr(1);
    fd = ::open(source.name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SysFail("open", source.name_, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    if (fd != STDIN_FILENO) ::close(fd);
    return SysFail("read", source.name_, err);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Fail("read " + source.name_ + ": is a directory");
  }
  if (S_ISREG(st.st_mode) && fd != STDIN_FILENO) {
    source.file_ = std::make_shared<File>(fd);
    source.size_ = static_cast<std::uint64_t>(st.st_size);
    return source;
  }
  auto scratch = OpenScratchFile();
  if (!scratch) {
    if (fd != STDIN_FILENO) ::close(fd);
    return std::unexpected(scratch.error());
  }
  source.file_ = std::make_shared<File>(*scratch);
  auto copied = Spool(fd, *scratch, source.name_);
  if (fd != STDIN_FILENO) ::close(fd);
  if (!copied) return std::unexpected(copied.error());
  source.size_ = *copied;
  return source;
}

Status BodySource::ReadAt(std::uint64_t offset, std::size_t n, std::string& out) const {
  if (offset >= size_) return {};
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  if (text_) {
    out.append(*text_, static_cast<std::size_t>(offset), n);
    return {};
  }
  // Grown without first zeroing what the read overwrites. The size the
  // callback is handed is not relied on: g++ 12's library hands it the
  // grown capacity instead.
  int failed = 0;
  const std::size_t start = out.size();
  out.resize_and_overwrite(start + n, [&](char* data, std::size_t) {
    std::size_t done = 0;
    while (done < n) {
      ssize_t got = ::pread(file_->fd, data + start + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        failed = errno;
        return start;
      }
      if (got == 0) break;  // the file shrank under us
      done += static_cast<std::size_t>(got);
    }
    return start + done;
  });
  if (failed != 0) return SysFail("read", name_, failed);
  return {};
}

}  // namespace pn::commands::pushservicev1::bulk
