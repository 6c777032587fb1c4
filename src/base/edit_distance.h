#pragma once
// How far apart two names are, for "did you mean" suggestions.
#include <cstddef>
#include <span>
#include <string_view>

namespace pn {

// Edits (insert, delete, replace, swap two neighbours) that turn `a` into
// `b`, exact in letter case; stops counting past `limit` and then returns
// limit + 1, so that a long typed word costs little.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit);

// The candidate at most `limit` edits from `typed`, letter case aside (a
// name typed in capitals is still the name meant), the nearest first and
// the earlier one among equals; empty when none is that near.
std::string_view Nearest(std::string_view typed, std::span<const std::string_view> candidates, std::size_t limit);

}  // namespace pn
