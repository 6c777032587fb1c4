#pragma once
// The numeric flags of a bulk send and the wording of what was not sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace pn::commands::pushservicev1::bulk {

// A flag value that must be a whole number of at least 1; an empty value
// (flag not given) gives `fallback`.
Result<std::size_t> ParseCount(const std::string& flag, const std::string& value, std::size_t fallback);

// A file a campaign writes (--save-failed, --journal): empty (flag not
// given) or a path whose folder exists and can be written to, and which is
// not itself a folder. Checked before anything is sent, so that what the
// campaign records is not lost after the messages went out.
Status CheckWritablePath(const std::string& flag, const std::string& path);

// Entries by index (from 0) in ascending runs.
struct EntryRange {
  std::uint64_t first = 0, count = 0;
};

// Entries as the user counts them, from 1: {0, 3}, {6, 1} gives "1-3, 7".
std::string FormatPositions(const std::vector<EntryRange>& ranges);

}  // namespace pn::commands::pushservicev1::bulk
