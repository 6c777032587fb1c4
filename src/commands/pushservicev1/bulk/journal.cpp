#include "commands/pushservicev1/bulk/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstring>

#include "i18n/i18n.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

constexpr std::string_view kMagic = "pn-bulk-journal 1 ";

std::unexpected<Error> SysFail(const std::string& what, const std::string& path) {
  return Fail(what + " " + path + ": " + std::strerror(errno));
}

// Reads a file line by line in bounded pieces, knowing where each starts.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next whole line (without its line break); false at the end or at a
  // last line with no line break.
  Result<bool> Next(std::string& line, std::uint64_t& offset) {
    for (;;) {
      std::size_t nl = buf_.find('\n', pos_);
      if (nl != std::string::npos) {
        line.assign(buf_, pos_, nl - pos_);
        offset = base_ + pos_;
        pos_ = nl + 1;
        return true;
      }
      buf_.erase(0, pos_);
      base_ += pos_;
      pos_ = 0;
      char chunk[1 << 16];
      ssize_t n = ::pread(fd_, chunk, sizeof chunk, static_cast<off_t>(base_ + buf_.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(std::string("read journal: ") + std::strerror(errno));
      if (n == 0) return false;
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  std::uint64_t position() const { return base_ + pos_; }

 private:
  int fd_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::uint64_t base_ = 0;
};

bool ParseRange(std::string_view text, std::uint64_t& first, std::uint64_t& count) {
  auto r1 = std::from_chars(text.data(), text.data() + text.size(), first);
  if (r1.ec != std::errc() || r1.ptr == text.data() + text.size() || *r1.ptr != ' ') return false;
  auto r2 = std::from_chars(r1.ptr + 1, text.data() + text.size(), count);
  return r2.ec == std::errc() && r2.ptr == text.data() + text.size() && count > 0;
}

// What of `sent` no range of `accepted` (sorted) covers.
std::vector<EntryRange> Uncovered(std::vector<EntryRange> sent, const std::vector<AcceptedRange>& accepted) {
  std::vector<EntryRange> out;
  for (EntryRange s : sent) {
    std::uint64_t at = s.first, end = s.first + s.count;
    for (const AcceptedRange& a : accepted) {
      if (a.first + a.count <= at || a.first >= end) continue;
      if (a.first > at) out.push_back({at, a.first - at});
      at = std::max(at, a.first + a.count);
    }
    if (at < end) out.push_back({at, end - at});
  }
  std::sort(out.begin(), out.end(), [](const EntryRange& a, const EntryRange& b) { return a.first < b.first; });
  return out;
}

}  // namespace

Result<std::unique_ptr<Journal>> Journal::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return SysFail("open", path);
  std::unique_ptr<Journal> journal(new Journal(path, fd));
  PN_CHECK(journal->Load());
  return journal;
}

Journal::~Journal() { ::close(fd_); }

Status Journal::Load() {
  LineReader reader(fd_);
  std::string line;
  std::uint64_t offset = 0, good = 0;
  std::vector<EntryRange> sent;
  while (true) {
    PN_TRY(bool more, reader.Next(line, offset));
    if (!more) break;
    if (!has_header_) {
      char hex[17] = {};
      if (!line.starts_with(kMagic) || std::sscanf(line.c_str() + kMagic.size(), "%16s %" SCNu64, hex, &messages_) != 2)
        return Fail(i18n::Tr("{{.Path}} is not a journal of send-in-bulk.", {{"Path", path_}}));
      fingerprint_ = std::strtoull(hex, nullptr, 16);
      has_header_ = true;
      good = reader.position();
      continue;
    }
    std::uint64_t first = 0, count = 0;
    if (line.size() < 2 || line[1] != ' ' || !ParseRange(std::string_view(line).substr(2), first, count)) break;
    if (line[0] == 'S') {
      sent.push_back({first, count});
    } else if (line[0] == 'A') {
      std::int64_t answers = static_cast<std::int64_t>(reader.position());
      bool whole = true;
      for (std::uint64_t k = 0; k < count && whole; ++k) {
        PN_TRY(whole, reader.Next(line, offset));
      }
      if (!whole) break;
      accepted_.push_back(AcceptedRange{first, count, answers});
    } else {
      break;
    }
    good = reader.position();
  }
  // A record cut short (a kill while it was written) is dropped.
  if (::ftruncate(fd_, static_cast<off_t>(good)) != 0) return SysFail("truncate", path_);
  std::sort(accepted_.begin(), accepted_.end(),
            [](const AcceptedRange& a, const AcceptedRange& b) { return a.first < b.first; });
  in_flight_ = Uncovered(std::move(sent), accepted_);
  return {};
}

Status Journal::Bind(std::uint64_t fingerprint, std::uint64_t messages) {
  if (has_header_) {
    if (fingerprint != fingerprint_ || messages != messages_)
      return Fail(i18n::Tr("The journal {{.Path}} was written for another body; give the same body, or a new journal.",
                           {{"Path", path_}}));
    return {};
  }
  char header[64];
  std::snprintf(header, sizeof header, "%016" PRIx64 " %" PRIu64 "\n", fingerprint, messages);
  has_header_ = true;
  fingerprint_ = fingerprint;
  messages_ = messages;
  return Append(std::string(kMagic) + header);
}

Status Journal::Sending(EntryRange range) {
  return Append("S " + std::to_string(range.first) + " " + std::to_string(range.count) + "\n");
}

Status Journal::Accepted(EntryRange range, const std::vector<std::string>& answers) {
  std::string record = "A " + std::to_string(range.first) + " " + std::to_string(range.count) + "\n";
  for (const std::string& answer : answers) (record += answer) += '\n';
  return Append(record);
}

Status Journal::Append(const std::string& record) {
  std::lock_guard lock(mu_);
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) return SysFail("write", path_);
  std::size_t done = 0;
  while (done < record.size()) {
    ssize_t n = ::pwrite(fd_, record.data() + done, record.size() - done, end + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysFail("write", path_);
    done += static_cast<std::size_t>(n);
  }
  if (::fdatasync(fd_) != 0) return SysFail("sync", path_);
  return {};
}

Status Journal::ReadAnswers(const AcceptedRange& range, const std::function<void(std::string_view)>& each) const {
  std::uint64_t at = static_cast<std::uint64_t>(range.journal);
  std::uint64_t left = range.count;
  std::string buf;
  while (left > 0) {
    std::size_t nl = buf.find('\n');
    if (nl == std::string::npos) {
      char piece[1 << 16];
      ssize_t n = ::pread(fd_, piece, sizeof piece, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        return Fail(i18n::Tr("The journal {{.Path}} ends before the answers it announces.", {{"Path", path_}}));
      buf.append(piece, static_cast<std::size_t>(n));
      at += static_cast<std::uint64_t>(n);
      continue;
    }
    each(std::string_view(buf).substr(0, nl));
    buf.erase(0, nl + 1);
    --left;
  }
  return {};
}

}  // namespace pn::commands::pushservicev1::bulk
