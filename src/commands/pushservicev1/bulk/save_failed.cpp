/*
 * Writes the entries that were not accepted back out as a bulk body, each copied from the bytes it
 * was read from. For each failed range it finds the segment holding each index, reads that
 * segment's batch from the source, and copies the entries in order. The output is a JSON array
 * with commas, or JSON Lines. It is buffered in a Writer that flushes at each MiB and written
 * through ReplaceFileWith with mode 0600. RemoveSaved deletes the file when nothing failed.
 */
#include "commands/pushservicev1/bulk/save_failed.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/file.h"
#include "commands/pushservicev1/bulk/batch_body.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

std::unexpected<Error> SysFail(const std::string& what, const std::string& path) {
  return Fail(what + " " + path + ": " + std::strerror(errno));
}

class Writer {
 public:
  Writer(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // Flushing at 1 MiB keeps memory bounded however many entries failed.
  Status Put(std::string_view text) {
    buf_ += text;
    return buf_.size() >= (1u << 20) ? Flush() : Status{};
  }
  Status Flush() {
    PN_CHECK(WriteAll(fd_, buf_, path_));
    buf_.clear();
    return {};
  }

 private:
  int fd_;
  std::string path_;
  std::string buf_;
};

// The segment holding entry `index`.
const Segment* SegmentOf(const Plan& plan, std::uint64_t index) {
  // Segments are sorted by `first`, and the one before the first segment that starts past `index`
  // holds it. Example: with segments starting at 0, 5000 and 10000, index 7200 gives the segment
  // at 5000.
  auto it = std::upper_bound(plan.segments.begin(), plan.segments.end(), index,
                             [](std::uint64_t i, const Segment& s) { return i < s.first; });
  return it == plan.segments.begin() ? nullptr : &*(it - 1);
}

Status WriteEntries(Writer& out, const BodySource& source, const Plan& plan, const std::vector<EntryRange>& failed) {
  bool lines = plan.form == InputForm::kLines;
  bool first = true;
  PN_CHECK(out.Put(lines ? "" : "[\n"));
  for (EntryRange range : failed) {
    for (std::uint64_t at = range.first; at < range.first + range.count;) {
      const Segment* seg = SegmentOf(plan, at);
      // An index before the first segment, or in a run accepted earlier, has no batch to read
      // from.
      if (!seg || seg->journal >= 0) return Fail("no batch holds entry " + std::to_string(at + 1));
      PN_TRY(auto body, BatchBody::Read(source, plan.form, *seg));
      // Clipped to the segment's end. Example: entries 4990 to 5009 with 5000 entries a segment
      // take 10 from the first segment; the outer loop takes the rest from the next.
      std::uint64_t end = std::min(range.first + range.count, seg->first + seg->count);
      for (; at < end; ++at) {
        // A comma goes before every element but the first, across all the ranges.
        if (!lines && !first) PN_CHECK(out.Put(",\n"));
        first = false;
        PN_CHECK(out.Put(body->Raw(static_cast<std::size_t>(at - seg->first))));
        if (lines) PN_CHECK(out.Put("\n"));
      }
    }
  }
  PN_CHECK(out.Put(lines ? "" : "\n]\n"));
  return out.Flush();
}

}  // namespace

Status SaveFailed(const std::string& path, const BodySource& source, const Plan& plan,
                  const std::vector<EntryRange>& failed) {
  // Streamed: the failed entries of a large campaign are never held whole.
  return ReplaceFileWith(path,
                         [&](int fd, std::string_view name) {
                           Writer out(fd, std::string(name));
                           return WriteEntries(out, source, plan, failed);
                         },
                         {.mode = 0600, .force_mode = true});
}

Status RemoveSaved(const std::string& path) {
  // A missing file is not an error, so a run with no earlier saved file succeeds.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return SysFail("remove", path);
  return {};
}

}  // namespace pn::commands::pushservicev1::bulk
