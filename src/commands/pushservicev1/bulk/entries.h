#pragma once
// Finds the entries of a bulk body one after the other, reading the body
// in bounded windows: the brackets and quotes of a JSON array's elements,
// or the lines of JSON Lines. Only spans are found here; the entries
// themselves are checked by their reader.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "commands/pushservicev1/bulk/source.h"

namespace pn::commands::pushservicev1::bulk {

enum class InputForm { kArray, kLines };

struct EntrySpan {
  std::uint64_t offset = 0;  // in the body
  std::string_view text;     // valid until the next call
  std::size_t line = 0;      // where the entry starts, from 1
  bool measured = false;     // found by the measure (see MeasureWith)
};

// The length of an acceptable value at the start of a text, 0 when it is
// not one (or runs past the text).
using Measure = std::size_t (*)(std::string_view);

// How the body starts: a list, JSON Lines, or something else (left to the
// list decoder's own error or its null).
enum class BodyStart { kArray, kLines, kOther };

class EntryReader {
 public:
  // The whole body from its start. `max_entry` bounds what one entry may
  // take in the window; `on_read` sees every byte of the body once, in order.
  EntryReader(const BodySource& source, std::size_t max_entry, std::function<void(std::string_view)> on_read = nullptr);
  // Only [begin, end) of a body of form `form`, whose entries begin at
  // `begin` on line `line`: the entries of one batch, read in one window.
  EntryReader(const BodySource& source, InputForm form, std::uint64_t begin, std::uint64_t end, std::size_t line);

  // A list's entries are first offered to `measure`, which checks them as
  // it finds their end, so that the bytes are read once; what it does not
  // accept is found by brackets and quotes and left to the caller.
  void MeasureWith(Measure measure) { measure_ = measure; }

  Result<BodyStart> Start();
  InputForm form() const { return form_; }
  // The next entry; none at the end of the list. A body broken between
  // entries fails with the offset where it breaks; an entry longer than
  // `max_entry` fails with kTooLarge as its text.
  Result<std::optional<EntrySpan>> Next();

  // The bytes of `span`, the last entry found, to be changed in place: for a
  // reader of one batch, whose window holds the range whole, so that the
  // entries after it are found as they stand.
  char* Writable(const EntrySpan& span) { return buf_.data() + (span.offset - base_); }

  static constexpr std::string_view kTooLarge = "entry too large";

 private:
  // Makes bytes up to `absolute` (or the end) available; false at the end.
  Result<bool> Ensure(std::uint64_t absolute);
  char At(std::uint64_t absolute) const { return buf_[static_cast<std::size_t>(absolute - base_)]; }
  Result<bool> SkipBlanks();
  Result<std::optional<EntrySpan>> NextInArray();
  Result<std::optional<EntrySpan>> NextLine();
  std::unexpected<Error> Broken() const;

  const BodySource& source_;
  std::function<void(std::string_view)> on_read_;
  Measure measure_ = nullptr;
  InputForm form_ = InputForm::kArray;
  std::uint64_t end_;
  std::uint64_t base_ = 0;  // body offset of buf_[0]
  std::uint64_t pos_ = 0;
  std::uint64_t read_ = 0;  // body bytes read so far
  std::size_t line_ = 1;
  std::size_t max_entry_;
  std::size_t window_;
  std::string buf_;
  bool first_ = true;
  bool done_ = false;
};

}  // namespace pn::commands::pushservicev1::bulk
