/*
 * Validates message IDs and stores them once each, in input order. IdList appends each ID's text
 * to one string, records its end offset, and keeps an open-addressed table of 1-based positions
 * for the duplicate check. ByteSource feeds the scanner 64 KiB at a time from a descriptor, or
 * serves a given text, and keeps the first read error. ReadIds picks the source from the --ids
 * value: standard input, a file, or a comma list.
 */
#include "commands/pushservicev1/report/ids.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "base/file.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1::report {
namespace {

std::size_t HashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

bool IdChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool IsMessageId(std::string_view text) {
  if (text.empty() || text.size() > kMaxIdLength) return false;
  for (char c : text)
    if (!IdChar(c)) return false;
  return true;
}

std::size_t IdList::Find(std::string_view id, std::size_t hash) const {
  // The mask works because the table size is always a power of two: 1024, then doubled. The probe
  // ends because Add keeps the table at most half full.
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    std::uint32_t slot = slots_[at];
    if (slot == 0 || (*this)[slot - 1] == id) return at;
  }
}

void IdList::Grow() {
  std::vector<std::uint32_t> old = std::move(slots_);
  // Growing rehashes every stored position into the new table. The first Add always grows, because
  // an empty table fails the half-full check.
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  for (std::uint32_t slot : old)
    if (slot != 0) slots_[Find((*this)[slot - 1], HashOf((*this)[slot - 1]))] = slot;
}

Result<bool> IdList::Add(std::string_view id) {
  if (ends_.size() == kMaxIds)
    return Fail(i18n::Tr("More than {{.Most}} message IDs.", {{"Most", std::to_string(kMaxIds)}}));
  // At most half full, so that probes stay short.
  if ((ends_.size() + 1) * 2 > slots_.size()) Grow();
  // For example, with 512 IDs stored in 1024 slots, adding the 513th gives (513)×2 = 1026 > 1024,
  // so the table grows to 2048 first.
  std::size_t at = Find(id, HashOf(id));
  // A repeated ID is not stored a second time, and reports false rather than failing.
  if (slots_[at] != 0) return false;
  chars_.append(id);
  ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
  // The slot holds the new count, which is the ID's index + 1, because 0 marks an empty slot.
  slots_[at] = static_cast<std::uint32_t>(ends_.size());
  return true;
}

bool ByteSource::Fill() {
  // Buffered bytes are served first. A text source, with fd -1, ends once its text is used, and a
  // source with a read error stays at its end.
  if (pos_ < buf_.size()) return true;
  if (fd_ < 0 || error_) return false;
  buf_.resize(1 << 16);
  pos_ = 0;
  for (;;) {
    ssize_t n = ::read(fd_, buf_.data(), buf_.size());
    // A read cut short by a signal is retried rather than taken as the end.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = FileSystemError("read", name_, errno);
    // At the end or on an error the buffer is emptied, so Peek gives -1. The error stays in error_
    // for callers to report.
    buf_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return n > 0;
  }
}

int ByteSource::Peek() { return Fill() ? static_cast<unsigned char>(buf_[pos_]) : -1; }

int ByteSource::Get() {
  int c = Peek();
  if (c < 0) return c;
  ++pos_;
  // Lines are counted as newlines are consumed, so line() is the line of the next byte.
  if (c == '\n') ++line_;
  return c;
}

Result<IdList> ReadIds(std::string_view value) {
  IdList ids;
  if (value == "@-") {
    ByteSource in(STDIN_FILENO, "standard input");
    PN_CHECK(ParseIds(in, ids));
    return ids;
  }
  if (value.starts_with("@")) {
    std::string path(value.substr(1));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return Fail(FileSystemError("open", path, errno));
    ByteSource in(fd.get(), path);
    PN_CHECK(ParseIds(in, ids));
    return ids;
  }
  // A comma list: empty items (a trailing comma) are refused like any other.
  std::size_t item = 1;
  for (std::size_t start = 0;; ++item) {
    std::size_t comma = value.find(',', start);
    // Without a further comma, npos takes the rest of the value. For example, "a,,b" fails at item
    // 2, which is empty, and "a," fails at item 2 as well.
    std::string_view id = value.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (!IsMessageId(id))
      return Fail(i18n::Tr("--ids: item {{.Item}} is not a message ID: \"{{.Text}}\"",
                           {{"Item", std::to_string(item)}, {"Text", std::string(id)}}));
    PN_CHECK(ids.Add(id));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return ids;
}

}  // namespace pn::commands::pushservicev1::report
