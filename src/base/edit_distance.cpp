/*
 * Counts the edits between two strings row by row, stopping early once the count passes the limit.
 * It then picks the nearest candidate by that count, with both sides lowercased.
 */
#include "base/edit_distance.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/strings.h"

namespace pn {

std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit) {
  // The length difference alone is a lower bound: "ab" against "abcde" with limit 2 returns 3
  // without building any rows.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  // Three rows: the one before the previous is needed for a swap.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
      best = std::min(best, row[j]);
    }
    // Once no entry in the row is within limit, the answer is reported as limit + 1.
    if (best > limit) return limit + 1;
    // Rotates the buffers: previous becomes the row just finished, before becomes the one prior,
    // and row reuses the oldest buffer.
    std::swap(before, previous);
    std::swap(previous, row);
  }
  return std::min(previous[b.size()], limit + 1);
}

namespace {}  // namespace

std::string_view Nearest(std::string_view typed, std::span<const std::string_view> candidates, std::size_t limit) {
  const std::string lower = AsciiLower(typed);
  std::string_view found;
  std::size_t found_distance = limit + 1;
  for (std::string_view candidate : candidates) {
    std::size_t d = EditDistance(lower, AsciiLower(candidate), limit);
    // Strict < keeps the earlier candidate on ties, and the start at limit + 1 admits only
    // candidates within limit.
    if (d < found_distance) {
      found = candidate;
      found_distance = d;
    }
  }
  return found;
}

}  // namespace pn
