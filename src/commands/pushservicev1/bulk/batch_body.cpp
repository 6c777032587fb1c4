#include "commands/pushservicev1/bulk/batch_body.h"

#include "base/json/scan.h"
#include "commands/pushservicev1/bulk/entry.h"
#include "commands/pushservicev1/bulk/fingerprint.h"

namespace pn::commands::pushservicev1::bulk {

Result<std::unique_ptr<BatchBody>> BatchBody::Read(const BodySource& source, InputForm form, const Segment& segment,
                                                   Blanks blanks) {
  auto body = std::make_unique<BatchBody>();
  body->reader_ = std::make_unique<EntryReader>(source, form, segment.raw_begin, segment.raw_end, segment.line);
  body->entries_.reserve(segment.count);
  std::uint64_t seal = 0;
  for (;;) {
    PN_TRY(std::optional<EntrySpan> span, body->reader_->Next());
    if (!span) break;
    // An entry that goes as it stands, its blanks dropped when asked and
    // when that pays: an entry over several lines (a pretty-printed list)
    // is half blanks, one on a single line (JSON Lines, Python's spaces
    // after "," and ":") a few percent, which cost less to send than to
    // drop.
    auto as_is = [&] {
      std::size_t size = span->text.size();
      if (blanks == Blanks::kDrop && span->text.find('\n') != std::string_view::npos)
        size = json::DropBlanks(body->reader_->Writable(*span), size);
      auto bytes = static_cast<std::uint32_t>(size);
      body->entries_.push_back(Entry{span->text.data(), bytes, 0, bytes, true});
    };
    if (segment.as_is) {
      // Checked in the first pass: the seal below tells whether it still
      // holds these very bytes.
      seal += EntrySeal(segment.first + body->entries_.size(), span->text);
      as_is();
      continue;
    }
    std::size_t start = body->rewritten_.size();
    PN_TRY(WrittenEntry written, WriteEntry(span->text, body->rewritten_));
    if (written.as_is) {
      as_is();
      continue;
    }
    body->entries_.push_back(Entry{span->text.data(), static_cast<std::uint32_t>(span->text.size()),
                                   static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(written.bytes),
                                   false});
  }
  if (body->entries_.size() != segment.count || (segment.as_is && seal != segment.seal))
    return Fail("the bulk body changed while it was being sent");
  return body;
}

BatchParts BatchBody::Parts(std::size_t begin, std::size_t end) const {
  static constexpr std::string_view kOpen = "[", kComma = ",", kClose = "]\n";
  BatchParts parts{kOpen};
  for (std::size_t i = begin; i < end;) {
    if (i > begin) parts.push_back(kComma);
    std::size_t last = i;
    // Entries as they stand, one comma apart in the body, go as one part.
    while (last + 1 < end && entries_[last].as_is && entries_[last + 1].as_is &&
           entries_[last + 1].raw == entries_[last].raw + entries_[last].raw_size + 1 &&
           entries_[last].raw[entries_[last].raw_size] == ',')
      ++last;
    std::string_view first = Written(entries_[i]), final = Written(entries_[last]);
    if (last == i)
      parts.push_back(first);
    else
      parts.emplace_back(first.data(), static_cast<std::size_t>(final.data() + final.size() - first.data()));
    i = last + 1;
  }
  parts.push_back(kClose);
  return parts;
}

std::size_t BatchBody::Bytes(std::size_t begin, std::size_t end) const {
  std::size_t bytes = 0;
  for (std::size_t i = begin; i < end; ++i) bytes += entries_[i].bytes;
  return static_cast<std::size_t>(BodyBytes(end - begin, bytes));
}

}  // namespace pn::commands::pushservicev1::bulk
