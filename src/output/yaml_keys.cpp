// Natural order of mapping keys: letters first, digit runs by value.
#include <utf8proc.h>

#include <vector>

#include "output/utf8.h"
#include "output/yaml.h"

namespace pn::output {
namespace {

bool IsLetter(char32_t cp) {
  auto category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO;
}

bool IsDigit(char32_t cp) { return cp >= '0' && cp <= '9'; }

// The digits of the run that starts at `start`, without leading zeros.
std::vector<char32_t> Run(const std::vector<char32_t>& s, std::size_t start, std::size_t& end) {
  end = start;
  while (end < s.size() && IsDigit(s[end])) ++end;
  std::size_t first = start;
  while (first < end && s[first] == '0') ++first;
  return {s.begin() + static_cast<std::ptrdiff_t>(first), s.begin() + static_cast<std::ptrdiff_t>(end)};
}

}  // namespace

bool YamlKeyLess(std::string_view a_text, std::string_view b_text) {
  const auto a = CodePoints(a_text), b = CodePoints(b_text);
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    bool al = IsLetter(a[i]), bl = IsLetter(b[i]);
    if (al && bl) return a[i] < b[i];
    if (al || bl) return al;
    if (IsDigit(a[i]) || IsDigit(b[i])) {
      // The run may have begun before i; that part is the same in both.
      std::size_t start = i;
      while (start > 0 && IsDigit(a[start - 1])) --start;
      std::size_t a_end = 0, b_end = 0;
      auto an = Run(a, start, a_end), bn = Run(b, start, b_end);
      if (an.size() != bn.size()) return an.size() < bn.size();
      if (an != bn) return an < bn;
      if (a_end != b_end) return a_end < b_end;
    }
    return a[i] < b[i];
  }
  return a.size() < b.size();
}

}  // namespace pn::output
