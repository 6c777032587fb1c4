/*
 * Helpers for the line-based readers: they split text into lines, trim blanks and format one-based
 * line errors.
 */
#include "kvstore/text_lines.h"

#include "base/strings.h"

namespace pn::kvstore {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // "\r\n" counts as one line end. Text ending in a line end gives no empty last line, while
    // "a\n\nb" gives "a", "", "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string_view TrimBlanks(std::string_view text) { return Trim(text, " \t\f\v"); }

std::string LineError(std::size_t index, std::string_view what) {
  return "line " + std::to_string(index + 1) + ": " + std::string(what);
}

}  // namespace pn::kvstore
