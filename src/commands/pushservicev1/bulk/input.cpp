/*
 * Reads a whole bulk body into entries, each a span of the input text and, when it had to be
 * rewritten, a span of rewritten_. Read picks the form by the first non-blank byte: '[' goes to
 * ReadArray, '{' to ReadLines, and anything else to the list decoder alone. Entries already in
 * written form keep their own text; the others are decoded and written again by AddEntry, so
 * Written and WrittenBytes never need to decode.
 */
#include "commands/pushservicev1/bulk/input.h"

#include <cstring>
#include <optional>
#include <utility>

#include "commands/pushservicev1/bulk/written_form.h"
#include "push/direct_reader.h"
#include "push/json_writer.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

namespace push = ::pn::pushservicev1;

// Deeper nesting makes ValueEnd give up, and the array then fails with the list decoder's error.
constexpr int kMaxDepth = 1000;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t SkipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && Blank(s[i])) ++i;
  return i;
}

// The end of the JSON value at s[i] by its brackets and quotes, or npos.
// Only finds the span: the decoder checks the value itself.
std::size_t ValueEnd(std::string_view s, std::size_t i) {
  // Example: at the '{' of [1,{"a":[2]}] depth goes to 1, to 2 at '[', back to 1 at ']', and to 0
  // at '}', which returns the index just past it.
  int depth = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      // A backslash skips the byte after it, so an escaped quote does not end the string.
      for (++i; i < s.size() && s[i] != '"'; ++i)
        if (s[i] == '\\') ++i;
      if (i >= s.size()) return std::string_view::npos;
      if (depth == 0) return i + 1;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return std::string_view::npos;
    } else if (c == ']' || c == '}') {
      // Returning i unchanged tells ReadArray that no value stands here.
      if (depth == 0) return i;  // the end of the enclosing list
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || Blank(c))) {
      return i;
    }
  }
  return depth == 0 ? s.size() : std::string_view::npos;
}

// The error the list decoder gives for the whole body.
Error ListError(std::string_view text) {
  auto decoded = push::DecodeModelList<push::SendMessageBody>(text);
  if (!decoded) return decoded.error();
  return Error("the bulk body could not be read");
}

}  // namespace

Result<BulkInput> BulkInput::Read(std::string text) {
  BulkInput input;
  input.text_ = std::move(text);
  std::size_t first = SkipBlanks(input.text_, 0);
  char c = first < input.text_.size() ? input.text_[first] : '\0';
  if (c == '[') {
    input.form_ = InputForm::kArray;
    PN_CHECK(input.ReadArray());
  } else if (c == '{') {
    input.form_ = InputForm::kLines;
    PN_CHECK(input.ReadLines());
  } else {
    // Not a list at all: the list decoder's own answer.
    auto decoded = push::DecodeModelList<push::SendMessageBody>(input.text_);
    if (!decoded) return Fail(decoded.error());
    if (*decoded && !(*decoded)->empty()) return Fail("the bulk body could not be read");
    input.absent_ = !*decoded;
  }
  return input;
}

Status BulkInput::ReadArray() {
  std::string_view s = text_;
  // Read saw only blanks before the first '[', so this lands just past the opening bracket.
  std::size_t i = SkipBlanks(s, s.find('[') + 1);
  if (i < s.size() && s[i] == ']') return SkipBlanks(s, i + 1) == s.size() ? Status{} : Fail(ListError(s));
  while (true) {
    // A nonzero length means the entry is already in written form, so it is kept as its own text
    // without decoding.
    std::size_t size = WrittenBodyLength(s.substr(i));
    if (size > 0) {
      entries_.push_back(Entry{Piece{i, size}, Piece{}, false});
    } else {
      std::size_t end = ValueEnd(s, i);
      // end == i means no value stands where one is due, as in [1,] or [1,,2].
      if (end == std::string_view::npos || end == i) return Fail(ListError(s));
      if (!AddEntry(i, end - i)) return Fail(ListError(s));
      size = end - i;
    }
    i = SkipBlanks(s, i + size);
    if (i < s.size() && s[i] == ',') {
      i = SkipBlanks(s, i + 1);
      continue;
    }
    if (i < s.size() && s[i] == ']' && SkipBlanks(s, i + 1) == s.size()) return {};
    return Fail(ListError(s));
  }
}

Status BulkInput::ReadLines() {
  std::string_view s = text_;
  std::size_t line = 0;
  for (std::size_t i = 0; i < s.size();) {
    ++line;
    const void* nl = std::memchr(s.data() + i, '\n', s.size() - i);
    std::size_t eol = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - s.data()) : s.size();
    std::size_t begin = SkipBlanks(s.substr(0, eol), i);
    std::size_t end = eol;
    while (end > begin && Blank(s[end - 1])) --end;
    i = eol + 1;
    // Blank lines are skipped but still counted, so the line numbers in errors match the file.
    if (begin == end) continue;
    if (WrittenBodyLength(s.substr(begin, end - begin)) == end - begin) {
      entries_.push_back(Entry{Piece{begin, end - begin}, Piece{}, false});
      continue;
    }
    if (Status added = AddEntry(begin, end - begin); !added)
      return Fail("line " + std::to_string(line) + ": " + added.error().message());
  }
  return {};
}

Status BulkInput::AddEntry(std::size_t offset, std::size_t size) {
  PN_TRY(std::optional<push::SendMessageBody> body,
         push::DecodeModel<push::SendMessageBody>(std::string_view(text_).substr(offset, size)));
  // A null entry is a message body with every field absent, as in a list.
  std::size_t start = rewritten_.size();
  push::WriteJSON(rewritten_, body ? *body : push::SendMessageBody{});
  entries_.push_back(Entry{Piece{offset, size}, Piece{start, rewritten_.size() - start}, true});
  return {};
}

std::size_t BulkInput::WrittenBytes(std::size_t begin, std::size_t end) const {
  // Example: three entries of 10, 20 and 5 written bytes give 2 commas plus 35, so 37; an empty
  // range gives 0.
  std::size_t bytes = end > begin ? end - begin - 1 : 0;
  for (std::size_t i = begin; i < end; ++i)
    bytes += entries_[i].rewritten ? entries_[i].written.size : entries_[i].raw.size;
  return bytes;
}

}  // namespace pn::commands::pushservicev1::bulk
