#pragma once
// The body of a bulk send, read in one pass: a JSON array of message
// bodies, or JSON Lines (one message body object per line). Every entry is
// checked against the message model up front, and keeps both the text it
// was read from (for --save-failed) and its written form (for the batches).
// The written form of an entry already in that form is its own text, so a
// large campaign is held once, not as records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pn::commands::pushservicev1::bulk {

enum class InputForm { kArray, kLines };

class BulkInput {
 public:
  // Reads `text`. A body that is neither an array nor JSON Lines, or holds
  // an entry that does not decode, fails with the decoder's text.
  static Result<BulkInput> Read(std::string text);

  InputForm form() const { return form_; }
  // The body was JSON null: no list at all.
  bool absent() const { return absent_; }
  std::size_t size() const { return entries_.size(); }
  // The entry as it stood in the input.
  std::string_view Raw(std::size_t i) const { return Span(text_, entries_[i].raw); }
  // The entry as the JSON writer writes it.
  std::string_view Written(std::size_t i) const {
    const Entry& e = entries_[i];
    return e.rewritten ? Span(rewritten_, e.written) : Span(text_, e.raw);
  }
  // Entry i + 1 follows entry i in the input, a single comma apart, both in
  // written form as they stand: the two go out as one span of the input.
  bool JoinedToNext(std::size_t i) const {
    const Entry& a = entries_[i];
    const Entry& b = entries_[i + 1];
    std::uint64_t end = a.raw.offset + a.raw.size;
    return !a.rewritten && !b.rewritten && b.raw.offset == end + 1 && text_[end] == ',';
  }
  // Bytes of the written form of entries [begin, end), separators included.
  std::size_t WrittenBytes(std::size_t begin, std::size_t end) const;

 private:
  struct Piece {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
  };
  struct Entry {
    Piece raw;
    Piece written;  // in rewritten_, when `rewritten`
    bool rewritten = false;
  };
  static std::string_view Span(const std::string& s, Piece p) { return std::string_view(s).substr(p.offset, p.size); }

  Status ReadArray();
  Status ReadLines();
  // Adds the entry at text_[offset, offset + size); a fault gives its text.
  Status AddEntry(std::size_t offset, std::size_t size);

  std::string text_;
  std::string rewritten_;
  std::vector<Entry> entries_;
  InputForm form_ = InputForm::kArray;
  bool absent_ = false;
};

}  // namespace pn::commands::pushservicev1::bulk
