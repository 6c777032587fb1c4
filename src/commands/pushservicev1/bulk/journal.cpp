/*
 * Keeps a crash-safe, append-only record of a bulk campaign, together with the per-entry state
 * derived from it. Open reads an existing file through Load, which replays each record through
 * Apply, collects accepted ranges with the file offsets of their answers, and cuts off a torn
 * tail. Bind checks or writes the header. StartRun, Sending, Accepted and Refused each append a
 * synced record through Append and then apply it under mu_, and ReadAnswers reads an accepted
 * range's answer lines back.
 */
#include "commands/pushservicev1/bulk/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <map>

#include "base/control_escape.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

constexpr std::string_view kMagic = "pn-bulk-journal 2 ";
constexpr std::string_view kOldMagic = "pn-bulk-journal 1 ";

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
      // pread at the end of what is buffered keeps reading where the buffer stops and leaves the
      // descriptor's file offset untouched.
      ssize_t n = ::pread(fd_, chunk, sizeof chunk, static_cast<off_t>(base_ + buf_.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(std::string("read journal: ") + std::strerror(errno));
      // At end of file any partial last line stays unreturned, so a record cut short before its
      // line break is never read.
      if (n == 0) return false;
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  std::uint64_t position() const { return base_ + pos_; }

 private:
  int fd_;
  // Holds the file's bytes from offset base_ on; lines before pos_ have already been returned.
  std::string buf_;
  std::size_t pos_ = 0;
  std::uint64_t base_ = 0;
};

bool ParseRange(std::string_view text, std::uint64_t& first, std::uint64_t& count) {
  auto r1 = std::from_chars(text.data(), text.data() + text.size(), first);
  if (r1.ec != std::errc() || r1.ptr == text.data() + text.size() || *r1.ptr != ' ') return false;
  auto r2 = std::from_chars(r1.ptr + 1, text.data() + text.size(), count);
  // Example: "12 5" gives first 12 and count 5, while "12 0", "12  5" and "12 5x" fail.
  return r2.ec == std::errc() && r2.ptr == text.data() + text.size() && count > 0;
}

}  // namespace

Result<std::unique_ptr<Journal>> Journal::Open(const std::string& path, bool read_only) {
  int fd = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  // A missing file is not an error: the journal starts with fd_ at -1, and Bind creates the file.
  if (fd < 0 && errno != ENOENT) return SysFail("open", path);
  std::unique_ptr<Journal> journal(new Journal(path, fd, read_only));
  if (fd >= 0) PN_CHECK(journal->Load());
  return journal;
}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

Status Journal::ReadHeader(const std::string& line) {
  if (line.starts_with(kOldMagic))
    return Fail(
        i18n::Tr("The journal {{.Path}} was written by an earlier version; start a new journal.", {{"Path", path_}}));
  std::optional<json::Value> doc;
  if (line.starts_with(kMagic)) {
    if (auto parsed = json::Parse(std::string_view(line).substr(kMagic.size()))) doc = std::move(*parsed);
  }
  auto text = [&](std::string_view key) {
    const json::Value* v = doc->find(key);
    return v && v->is_string() ? v->text() : std::string();
  };
  const json::Value* messages = doc && doc->is_object() ? doc->find("messages") : nullptr;
  auto count = messages ? messages->to_int64() : std::nullopt;
  if (!count || *count < 0) return Fail(i18n::Tr("{{.Path}} is not a journal of send-in-bulk.", {{"Path", path_}}));
  bound_ = {std::strtoull(text("fingerprint").c_str(), nullptr, 16), static_cast<std::uint64_t>(*count),
            text("instance"), text("account"), text("endpoint")};
  has_header_ = true;
  state_.assign(bound_.messages, kNotSent);
  sent_by_.assign(bound_.messages, 0);
  twice_from_.assign(bound_.messages, 0);
  return {};
}

Status Journal::Load() {
  LineReader reader(fd_);
  std::string line;
  // good is the offset just after the last complete, valid record; everything past it is dropped
  // below.
  std::uint64_t offset = 0, good = 0;
  while (true) {
    PN_TRY(bool more, reader.Next(line, offset));
    if (!more) break;
    if (!has_header_) {
      PN_CHECK(ReadHeader(line));
      good = reader.position();
      continue;
    }
    if (line.starts_with("N ")) {
      runs_.push_back(std::strtoll(line.c_str() + 2, nullptr, 10));
      good = reader.position();
      continue;
    }
    std::uint64_t first = 0, count = 0;
    // The first line that is malformed or names entries beyond the body ends the replay, and that
    // line and all later bytes are cut off.
    if (line.size() < 2 || line[1] != ' ' || !ParseRange(std::string_view(line).substr(2), first, count) ||
        first + count > bound_.messages)
      break;
    if (line[0] == 'A') {
      // The answer lines start right after the A line; this offset is kept so that ReadAnswers can
      // find them.
      std::int64_t answers = static_cast<std::int64_t>(reader.position());
      bool whole = true;
      for (std::uint64_t k = 0; k < count && whole; ++k) {
        PN_TRY(whole, reader.Next(line, offset));
      }
      // An A record missing any of its answer lines is treated as cut short.
      if (!whole) break;
      accepted_.push_back(AcceptedRange{first, count, answers});
      Apply('A', {first, count});
    } else if (line[0] == 'S' || line[0] == 'R') {
      Apply(line[0], {first, count});
    } else {
      break;
    }
    good = reader.position();
  }
  // A record cut short (a kill while it was written) is dropped.
  if (!read_only_ && ::ftruncate(fd_, static_cast<off_t>(good)) != 0) return SysFail("truncate", path_);
  std::sort(accepted_.begin(), accepted_.end(),
            [](const AcceptedRange& a, const AcceptedRange& b) { return a.first < b.first; });
  // Overlaps (a range accepted again after a lost answer) counted once.
  std::vector<AcceptedRange> kept;
  for (const AcceptedRange& a : accepted_)
    if (kept.empty() || a.first >= kept.back().first + kept.back().count) kept.push_back(a);
  accepted_ = std::move(kept);
  return {};
}

void Journal::Apply(char kind, EntryRange range) {
  // run is the number of N records so far, which is the current run's index + 1, capped at 65535;
  // it is 0 before any N record.
  auto run = static_cast<std::uint16_t>(std::min<std::size_t>(runs_.size(), UINT16_MAX));
  for (std::uint64_t i = range.first; i < range.first + range.count; ++i) {
    if (kind == 'A') state_[i] = kAcceptedState;
    if (kind == 'R') state_[i] = kRefusedState;
    if (kind != 'S') continue;
    // Sent before without an answer: both sends may have been processed.
    if (state_[i] == kInFlight && twice_from_[i] == 0) twice_from_[i] = sent_by_[i];
    state_[i] = kInFlight;
    sent_by_[i] = run;
  }
}

std::uint64_t Journal::accepted_count() const {
  std::uint64_t n = 0;
  // Only Load fills accepted_, so this counts what earlier runs had accepted, not what this run
  // has.
  for (const AcceptedRange& a : accepted_) n += a.count;
  return n;
}

Status Journal::CheckBody(std::uint64_t fingerprint, std::uint64_t messages) const {
  if (has_header_ && (fingerprint != bound_.fingerprint || messages != bound_.messages))
    return Fail(i18n::Tr("The journal {{.Path}} was written for another body; give the same body, or a new journal.",
                         {{"Path", path_}}));
  return {};
}

Status Journal::Bind(const JournalBinding& binding) {
  PN_CHECK(CheckBody(binding.fingerprint, binding.messages));
  if (has_header_) {
    auto differs = [&](std::string_view id, const std::string& had, const std::string& now) -> Status {
      if (had == now) return {};
      return Fail(i18n::Tr(id, {{"Path", path_}, {"Journal", EscapeControls(had)}, {"Current", EscapeControls(now)}}));
    };
    // Instance, account and endpoint are compared in that order; the first that differs fails,
    // with control characters escaped for display.
    PN_CHECK(
        differs("The journal {{.Path}} was written for another instance ({{.Journal}}, not {{.Current}}); give "
                "a new journal.",
                bound_.instance, binding.instance));
    PN_CHECK(
        differs("The journal {{.Path}} was written for another account ({{.Journal}}, not {{.Current}}); give "
                "a new journal.",
                bound_.account, binding.account));
    return differs(
        "The journal {{.Path}} was written for another API endpoint ({{.Journal}}, not {{.Current}}); "
        "give a new journal.",
        bound_.endpoint, binding.endpoint);
  }
  if (read_only_) return {};
  // An existing but empty file keeps its descriptor; otherwise the file is created with owner-only
  // read and write (0600).
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return SysFail("open", path_);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, binding.fingerprint);
  json::Value header = json::Value::EmptyObject();
  header.set("fingerprint", std::string(hex));
  header.set("messages", static_cast<std::int64_t>(binding.messages));
  header.set("instance", binding.instance);
  header.set("account", binding.account);
  header.set("endpoint", binding.endpoint);
  PN_CHECK(Append(std::string(kMagic) + json::Write(header) + "\n"));
  // Reading back the line just written sets bound_ and sizes the state vectors exactly as a later
  // Load would.
  PN_CHECK(ReadHeader(std::string(kMagic) + json::Write(header)));
  return {};
}

Status Journal::StartRun() {
  std::int64_t now = std::time(nullptr);
  PN_CHECK(Append("N " + std::to_string(now) + "\n"));
  // Append takes mu_ itself and std::mutex is not recursive, so the lock is taken only after
  // Append returns; the record is on disk before memory changes.
  std::lock_guard lock(mu_);
  runs_.push_back(now);
  return {};
}

Status Journal::Sending(EntryRange range) {
  PN_CHECK(Append("S " + std::to_string(range.first) + " " + std::to_string(range.count) + "\n"));
  std::lock_guard lock(mu_);
  Apply('S', range);
  return {};
}

Status Journal::Accepted(EntryRange range, const std::vector<std::string>& answers) {
  std::string record = "A " + std::to_string(range.first) + " " + std::to_string(range.count) + "\n";
  // Load and ReadAnswers read exactly COUNT lines after the A line, so answers must hold
  // range.count items and none may contain a line break.
  for (const std::string& answer : answers) (record += answer) += '\n';
  PN_CHECK(Append(record));
  std::lock_guard lock(mu_);
  Apply('A', range);
  return {};
}

Status Journal::Refused(EntryRange range) {
  PN_CHECK(Append("R " + std::to_string(range.first) + " " + std::to_string(range.count) + "\n"));
  std::lock_guard lock(mu_);
  Apply('R', range);
  return {};
}

std::vector<SentTwice> Journal::SentTwiceSoFar() {
  std::lock_guard lock(mu_);
  std::map<std::uint16_t, std::vector<EntryRange>> by_run;
  for (std::uint64_t i = 0; i < twice_from_.size(); ++i) {
    if (twice_from_[i] == 0) continue;
    auto& ranges = by_run[twice_from_[i]];
    // Example: twice_from_ of 0,1,1,0,1,2 gives run 1 the ranges (1,2) and (4,1), and run 2 the
    // range (5,1).
    if (!ranges.empty() && ranges.back().first + ranges.back().count == i)
      ++ranges.back().count;
    else
      ranges.push_back({i, 1});
  }
  std::vector<SentTwice> out;
  // Run indexes are 1-based into runs_; one beyond it, as after the 65535 cap, reports a start
  // time of 0.
  for (auto& [run, ranges] : by_run) out.push_back({run <= runs_.size() ? runs_[run - 1] : 0, std::move(ranges)});
  return out;
}

Status Journal::Append(const std::string& record) {
  std::lock_guard lock(mu_);
  // The end is found under mu_, so records from concurrent workers never interleave or overwrite
  // each other.
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) return SysFail("write", path_);
  std::size_t done = 0;
  while (done < record.size()) {
    ssize_t n = ::pwrite(fd_, record.data() + done, record.size() - done, end + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysFail("write", path_);
    done += static_cast<std::size_t>(n);
  }
  // fdatasync returns only once the data is on disk, so a caller goes on only after the record is
  // durable.
  if (::fdatasync(fd_) != 0) return SysFail("sync", path_);
  return {};
}

Status Journal::ReadAnswers(const AcceptedRange& range, const std::function<void(std::string_view)>& each) const {
  // range.journal is the file offset of the first answer line, as Load recorded it.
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
