#pragma once
// The second pass over one batch: its entries read again from the body in
// one window, and the JSON body of any run of them as parts that point
// into that window (entries already in written form, a comma apart, go as
// one part) or into the few entries written afresh.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "commands/pushservicev1/bulk/entries.h"
#include "commands/pushservicev1/bulk/plan.h"
#include "commands/pushservicev1/bulk/source.h"

namespace pn::commands::pushservicev1::bulk {

using BatchParts = std::vector<std::string_view>;

class BatchBody {
 public:
  // Reads and writes the entries of `segment`; fails when the body no
  // longer holds them as the first pass found them. With kDrop, the blanks
  // outside strings of entries that go as they stand and span several
  // lines are dropped (a pretty-printed list goes at half its size); with
  // kKeep, Raw gives each entry exactly as it stands in the body.
  enum class Blanks { kKeep, kDrop };
  static Result<std::unique_ptr<BatchBody>> Read(const BodySource& source, InputForm form, const Segment& segment,
                                                 Blanks blanks = Blanks::kKeep);

  std::size_t size() const { return entries_.size(); }
  // The entry as it stood in the body (its blanks dropped when asked).
  std::string_view Raw(std::size_t i) const { return Raw(entries_[i]); }
  // The request body of entries [begin, end) of the batch.
  BatchParts Parts(std::size_t begin, std::size_t end) const;
  std::size_t Bytes(std::size_t begin, std::size_t end) const;

 private:
  // A few bytes an entry: a batch of short messages holds a hundred
  // thousand of them. Offsets are within the batch, which is far below 4 GiB.
  struct Entry {
    const char* raw;
    std::uint32_t raw_size;
    std::uint32_t offset;  // in rewritten_ unless as_is
    std::uint32_t bytes;
    bool as_is;
  };
  std::string_view Raw(const Entry& e) const { return {e.raw, e.raw_size}; }
  std::string_view Written(const Entry& e) const {
    return e.as_is ? Raw(e) : std::string_view(rewritten_).substr(e.offset, e.bytes);
  }
  std::unique_ptr<EntryReader> reader_;  // holds the window the raw views point into
  std::string rewritten_;
  std::vector<Entry> entries_;
};

}  // namespace pn::commands::pushservicev1::bulk
