/*
 * Trimming, ASCII case folding and the home-folder lookup. The case helpers compare byte by byte
 * through AsciiLower, so a byte of 0x80 or above matches only itself.
 */
#include "base/strings.h"

#include "base/settings.h"

namespace pn {

std::string_view Trim(std::string_view text, std::string_view chars) {
  const auto first = text.find_first_not_of(chars);
  // Text that is empty or wholly trimmable gives an empty view; otherwise find_last_not_of is sure
  // to find a kept character.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

std::string_view TrimRight(std::string_view text, std::string_view chars) {
  const auto last = text.find_last_not_of(chars);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Equal sizes plus a case-blind prefix match over the full length amount to full equality.
  return a.size() == b.size() && StartsWithIgnoreCase(a, b);
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  return true;
}

std::string UserHomeDir() {
  // The two parts are joined even when only one is set, so HOMEPATH alone still gives a result.
  std::string home = Getenv("HOMEDRIVE").value_or("") + Getenv("HOMEPATH").value_or("");
  if (home.empty()) home = Getenv("USERPROFILE").value_or("");
  if (home.empty()) home = Getenv("HOME").value_or("");
  return home;
}

}  // namespace pn
