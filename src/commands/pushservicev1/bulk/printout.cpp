/*
 * Prints each accepted answer in input order as it arrives. JSON and YAML elements go straight to
 * the stream, and a query's compact JSON is kept in memory. For the table, each ID is appended to
 * `pending_`, which is written to a scratch file in 64 KiB pieces. PrintTable flushes what is
 * pending, then WriteRows reads the file back from offset 0 and prints a header and one row per
 * ID, padded to the widest ID seen. If the scratch file cannot be opened or written, the error is
 * kept, the rows so far are printed at once, and each later Add prints its own row.
 */
#include "commands/pushservicev1/bulk/printout.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/control_escape.h"
#include "base/file.h"
#include "commands/pushservicev1/bulk/source.h"
#include "output/printer.h"
#include "output/to_value.h"
#include "push/json_writer.h"
#include "terminal/colors.h"
#include "terminal/table.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

// Pending IDs go to the scratch file once they reach this size, and table text goes to the stream
// in pieces of about this size.
constexpr std::size_t kFlushBytes = 1 << 16;
constexpr std::string_view kStatus = "Accepted";

// An element's own form nested one level, as the writers nest a list's
// elements: every line after the first two blanks further in (an empty
// line inside a YAML block stays empty).
std::string Indented(std::string_view text) {
  // Example: "{\n\"a\": 1\n}" becomes "{\n  \"a\": 1\n  }", which lines up under the "[\n  " or "-
  // " that Add writes before it.
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t nl; (nl = text.find('\n')) != std::string_view::npos;) {
    out += text.substr(0, nl + 1);
    text.remove_prefix(nl + 1);
    if (!text.empty() && text.front() != '\n') out += "  ";
  }
  out += text;
  return out;
}

// Pads by display width rather than bytes, so wide characters still align; the columns are
// separated by three spaces.
std::string Row(std::string_view id, std::size_t width, bool header) {
  std::string row = header ? terminal::HeaderColor(id) : terminal::TableContentHeaderColor(id);
  std::size_t shown = terminal::DisplayWidth(id);
  if (width > shown) row.append(width - shown, ' ');
  row += "   ";
  row += header ? terminal::HeaderColor("Status") : std::string(kStatus);
  row += "   \n";
  return row;
}

}  // namespace

Result<std::string> AnswerText(PrintMode mode, const ::pn::pushservicev1::MessageResponseModel& answer) {
  switch (mode) {
    // The table keeps only the ID, with control characters escaped; an absent ID gives an empty
    // row.
    case PrintMode::kTable: return EscapeControls(answer.MessageID.value_or(""));
    case PrintMode::kJson: {
      PN_TRY(std::string text, output::EncodeJson(output::ToValue(answer)));
      return Indented(text);
    }
    case PrintMode::kYaml: {
      PN_TRY(std::string text, output::EncodeYaml(output::ToValue(answer)));
      return Indented(text);
    }
    // Not indented: a query's answers are used later as a whole list, not printed element by
    // element.
    case PrintMode::kQuery: {
      std::string text;
      ::pn::pushservicev1::WriteJSON(text, answer);
      return text;
    }
  }
  return std::string();
}

AnswerPrinter::AnswerPrinter(PrintMode mode, std::ostream& out) : mode_(mode), out_(out) {}

AnswerPrinter::~AnswerPrinter() {
  if (spool_ >= 0) ::close(spool_);
}

Status AnswerPrinter::Add(std::string_view text) {
  // Counted in every mode, so EndDocument knows whether a list was begun and JSON knows which
  // element opens the array.
  ++count_;
  switch (mode_) {
    case PrintMode::kTable:
      // The scratch file has failed, so this row is printed now with the widest width known so
      // far; a later, wider ID cannot widen the rows already printed.
      if (scratch_error_) {
        out_ << Row(text, std::max(id_width_, std::string_view("MessageID").size()), false);
        return {};
      }
      // The width is taken before spooling, so the final table fits every ID.
      id_width_ = std::max(id_width_, terminal::DisplayWidth(text));
      (pending_ += text) += '\n';
      // A spool failure does not fail Add: the rows are printed instead, so no accepted answer
      // goes unsaid.
      if (Status s = Spool(text); !s) PrintAsTheyCome(s.error());
      return {};
    // The first element opens the array, and each later one is preceded by a comma.
    case PrintMode::kJson: out_ << (count_ == 1 ? "[\n  " : ",\n  ") << text; return {};
    case PrintMode::kYaml: out_ << "- " << text; return {};
    case PrintMode::kQuery: kept_.emplace_back(text); return {};
  }
  return {};
}

bool AnswerPrinter::EndDocument() {
  // Nothing was added, so there is no list to close and nothing is written.
  if (count_ == 0) return false;
  if (mode_ == PrintMode::kJson) out_ << "\n]\n";
  if (mode_ == PrintMode::kYaml) out_ << "\n";
  out_.flush();
  return true;
}

// The scratch file is opened on the first ID. `pending_` goes to the file only once it reaches
// kFlushBytes, so most IDs cost just an append.
Status AnswerPrinter::Spool(std::string_view) {
  if (spool_ < 0) {
    PN_TRY(spool_, OpenScratchFile());
  }
  if (pending_.size() < kFlushBytes) return {};
  return Flush();
}

// A failed write may leave part of `pending_` in the file: only what was
// written whole counts.
Status AnswerPrinter::Flush() {
  // PN_CHECK returns before `spooled_` grows, so `spooled_` counts only whole flushes and
  // `pending_` stays in memory to be printed from there.
  PN_CHECK(WriteAll(spool_, pending_, "temporary file"));
  spooled_ += pending_.size();
  pending_.clear();
  return {};
}

void AnswerPrinter::PrintAsTheyCome(Error why) {
  // Set first, so later Adds take the direct path and PrintTable returns at once.
  scratch_error_ = std::move(why);
  (void)WriteRows();  // what the scratch file holds is read back; pending rows follow
}

Status AnswerPrinter::PrintTable() {
  if (scratch_error_) return {};
  // Without a scratch file and without an error, no ID was added, and WriteRows prints the header
  // alone.
  if (spool_ >= 0) {
    if (Status s = Flush(); !s) {
      PrintAsTheyCome(s.error());
      return {};
    }
  }
  return WriteRows();
}

Status AnswerPrinter::WriteRows() {
  std::size_t width = std::max(id_width_, std::string_view("MessageID").size());
  std::string text = Row("MessageID", width, true);
  std::string buf;
  std::uint64_t at = 0;
  for (;;) {
    std::size_t from = 0;
    // Prints only complete lines; bytes after the last newline wait for the next chunk.
    for (std::size_t nl; (nl = buf.find('\n', from)) != std::string::npos; from = nl + 1) {
      text += Row(std::string_view(buf).substr(from, nl - from), width, false);
      if (text.size() >= kFlushBytes) {
        out_ << text;
        text.clear();
      }
    }
    buf.erase(0, from);
    if (spool_ < 0) break;
    char chunk[1 << 16];
    // Bounded by `spooled_`, so bytes from a partly failed write are never read. Example: with
    // 100000 spooled, the reads take 65536 bytes, then 34464, then stop.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, spooled_ - at));
    if (want == 0) break;
    ssize_t n = ::pread(spool_, chunk, want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(std::string("read temporary file: ") + std::strerror(errno));
    // The file ended early: stop with what was read.
    if (n == 0) break;
    buf.append(chunk, static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  // Rows still pending come after the spooled ones, which keeps input order.
  for (std::size_t from = 0, nl; (nl = pending_.find('\n', from)) != std::string::npos; from = nl + 1)
    text += Row(std::string_view(pending_).substr(from, nl - from), width, false);
  pending_.clear();
  out_ << text;
  out_.flush();
  return {};
}

}  // namespace pn::commands::pushservicev1::bulk
