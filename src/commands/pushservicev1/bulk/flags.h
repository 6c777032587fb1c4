#pragma once
// The numeric flags of a bulk send and the wording of what was not sent.
#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"

namespace pn::commands::pushservicev1::bulk {

// A flag value that must be a whole number of at least 1; an empty value
// (flag not given) gives `fallback`.
Result<std::size_t> ParseCount(const std::string& flag, const std::string& value, std::size_t fallback);

// Input positions (from 0) as the user counts them, from 1, with runs
// joined: {0, 1, 2, 6} gives "1-3, 7".
std::string FormatPositions(const std::vector<std::size_t>& positions);

}  // namespace pn::commands::pushservicev1::bulk
