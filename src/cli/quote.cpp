/*
 * Wraps user-typed words in back quotes for parser messages, falling back to Quote for text a
 * back-quoted form cannot show.
 */
#include "cli/quote.h"

#include <cstdio>

#include "base/utf8.h"

namespace pn::cli {
std::string BackQuote(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '`' || (c < 0x20 && c != '\t') || c == 0x7f) return Quote(s);
    if (c >= 0x80) {
      std::size_t n = utf8::SequenceLength(s, i);
      // A byte that starts no valid UTF-8 sequence sends the whole word to Quote.
      if (!n) return Quote(s);
      i += n - 1;
    }
  }
  return "`" + std::string(s) + "`";
}

std::string BackQuoteList(const std::vector<std::string>& words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    out += BackQuote(words[i]);
  }
  return out + "]";
}

}  // namespace pn::cli
