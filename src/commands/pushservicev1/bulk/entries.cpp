/*
 * Splits a bulk body into entry spans while holding only a sliding part of it in buf_. pos_,
 * base_, read_ and end_ are all body offsets, so buf_[pos_ - base_] is the next byte to look at.
 * Ensure appends reads from the source and drops the consumed prefix. A whole-body reader runs
 * Start first to pick the form from the first non-blank byte. A batch reader gets its form and
 * range from its constructor instead. Each Next then goes to the array or line scanner, and both
 * grow the buffer until one entry fits or max_entry_ is reached.
 */
#include "commands/pushservicev1/bulk/entries.h"

#include <algorithm>
#include <cstring>

#include "base/json/scan.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

// Bytes asked of the source per read when the whole body is streamed; a batch reader uses its
// range length instead.
constexpr std::size_t kWindow = 1 << 20;
// Nesting limit handed to the bracket scanner for values the measure does not accept.
constexpr int kMaxDepth = 1000;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

EntryReader::EntryReader(const BodySource& source, std::size_t max_entry, std::function<void(std::string_view)> on_read)
    : source_(source), on_read_(std::move(on_read)), end_(source.size()), max_entry_(max_entry), window_(kWindow) {}

// max_entry_ is one more than the range, so kTooLarge cannot fire: a window never holds more than
// end - begin bytes. A window_ of that size reads the whole range in one call.
EntryReader::EntryReader(const BodySource& source, InputForm form, std::uint64_t begin, std::uint64_t end,
                         std::size_t line)
    : source_(source),
      form_(form),
      end_(end),
      base_(begin),
      pos_(begin),
      read_(begin),
      line_(line),
      max_entry_(static_cast<std::size_t>(end - begin) + 1),
      window_(static_cast<std::size_t>(end - begin)) {}

Result<bool> EntryReader::Ensure(std::uint64_t absolute) {
  while (read_ < std::min(absolute + 1, end_)) {
    // Keep only what the current entry still needs.
    std::size_t drop = static_cast<std::size_t>(pos_ - base_);
    // Compacting only once the consumed prefix is at least half the buffer keeps erases amortised;
    // it moves bytes, so span text from an earlier call no longer holds.
    if (drop > 0 && drop >= buf_.size() / 2) {
      buf_.erase(0, drop);
      base_ = pos_;
    }
    // Reads at least window_ bytes even when only one more is needed, clamped to end_: with a 1
    // MiB window, asking for read_ + 5 reads 1 MiB.
    std::size_t want = std::max<std::size_t>(window_, static_cast<std::size_t>(absolute + 1 - read_));
    std::size_t before = buf_.size();
    want = static_cast<std::size_t>(std::min<std::uint64_t>(want, end_ - read_));
    PN_CHECK(source_.ReadAt(read_, want, buf_));
    std::size_t got = buf_.size() - before;
    if (got == 0) {
      end_ = read_;  // the body ended early
      break;
    }
    if (on_read_) on_read_(std::string_view(buf_).substr(before));
    read_ += got;
  }
  return absolute < read_;
}

Result<bool> EntryReader::SkipBlanks() {
  for (;;) {
    PN_TRY(bool more, Ensure(pos_));
    if (!more) return false;
    char c = At(pos_);
    if (!Blank(c)) return true;
    if (c == '\n') ++line_;
    ++pos_;
  }
}

std::unexpected<Error> EntryReader::Broken() const {
  // Offsets in the message count from 1, so a break at body offset 0 reads as byte 1.
  return Fail("the bulk body is not a list of messages at byte " + std::to_string(pos_ + 1));
}

Result<BodyStart> EntryReader::Start() {
  PN_TRY(bool any, SkipBlanks());
  // An empty or all-blank body yields '\0' and so kOther. The '[' is consumed but '{' is left in
  // place, since it opens the first line's object.
  char c = any ? At(pos_) : '\0';
  if (c == '[') {
    form_ = InputForm::kArray;
    ++pos_;
    return BodyStart::kArray;
  }
  if (c == '{') {
    form_ = InputForm::kLines;
    return BodyStart::kLines;
  }
  return BodyStart::kOther;
}

Result<std::optional<EntrySpan>> EntryReader::Next() {
  if (done_) return std::nullopt;
  return form_ == InputForm::kArray ? NextInArray() : NextLine();
}

Result<std::optional<EntrySpan>> EntryReader::NextInArray() {
  PN_TRY(bool any, SkipBlanks());
  // After the first entry, a comma must come before each further one; a comma followed by ']' or
  // the end is refused.
  if (!first_ && any && At(pos_) == ',') {
    ++pos_;
    PN_TRY(any, SkipBlanks());
    if (!any || At(pos_) == ']') return Broken();
  } else if (!any || At(pos_) == ']') {
    if (!any && end_ < source_.size()) {  // a batch's range ends after its last entry
      done_ = true;
      return std::nullopt;
    }
    // For a whole-body reader, running out before ']' means the list was never closed.
    if (!any) return Broken();
    ++pos_;
    // Anything but blanks after the closing ']' breaks the body.
    PN_TRY(bool trailing, SkipBlanks());
    if (trailing) return Broken();
    done_ = true;
    return std::nullopt;
  } else if (!first_) {
    // Two entries with no comma between them.
    return Broken();
  }
  first_ = false;
  for (;;) {
    std::string_view window = std::string_view(buf_).substr(static_cast<std::size_t>(pos_ - base_));
    // end stays 0 when no measure is set, so every entry then goes to the scanner.
    std::size_t end = measure_ ? measure_(window) : 0;
    if (end > 0) {
      EntrySpan span{pos_, window.substr(0, end), line_, true};
      pos_ += end;
      return span;
    }
    // The scanner leaves the value's length in end when it returns kDone; kBad is a break in the
    // list itself.
    json::Extent scan = json::ValueExtent(window, end, kMaxDepth);
    if (scan == json::Extent::kBad) return Broken();
    if (scan == json::Extent::kDone || read_ >= end_) {
      if (scan != json::Extent::kDone) end = window.size();  // a value cut off by the end: its reader says why
      // Lines are counted for JSON Lines alone: a list's entries are named by position.
      EntrySpan span{pos_, window.substr(0, end), line_};
      pos_ += end;
      return span;
    }
    // A partial value as large as max_entry_ fails. Otherwise Ensure asks for one byte beyond the
    // buffer, which reads a further window, and the scan restarts from the entry's start.
    if (window.size() >= max_entry_) return Fail(std::string(kTooLarge));
    PN_TRY(bool more, Ensure(read_ + window.size()));
    (void)more;
  }
}

Result<std::optional<EntrySpan>> EntryReader::NextLine() {
  for (;;) {
    PN_TRY(bool any, Ensure(pos_));
    if (!any) {
      done_ = true;
      return std::nullopt;
    }
    std::string_view window = std::string_view(buf_).substr(static_cast<std::size_t>(pos_ - base_));
    const void* nl = std::memchr(window.data(), '\n', window.size());
    // A line with no newline yet is grown the same way until a newline arrives or the range ends;
    // the last line may lack one.
    if (!nl && read_ < end_) {
      if (window.size() >= max_entry_) return Fail(std::string(kTooLarge));
      PN_TRY(bool more, Ensure(read_ + window.size()));
      (void)more;
      continue;
    }
    std::size_t eol = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - window.data()) : window.size();
    // Blanks, including a CRLF's '\r', are trimmed from both sides, and offset moves to the first
    // non-blank byte: "  {}\r\n" at offset 10 gives offset 12 and text "{}".
    std::size_t begin = 0, end = eol;
    while (begin < end && Blank(window[begin])) ++begin;
    while (end > begin && Blank(window[end - 1])) --end;
    EntrySpan span{pos_ + begin, window.substr(begin, end - begin), line_};
    pos_ += nl ? eol + 1 : eol;
    // Every line, blank or not, advances line_, and blank lines are skipped without an entry, so a
    // span keeps the number of the line it started on.
    ++line_;
    if (begin < end) return span;
  }
}

}  // namespace pn::commands::pushservicev1::bulk
