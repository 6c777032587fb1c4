/*
 * Copies text for printing with control characters replaced by hex escapes. A first scan copies
 * the leading run of printable ASCII at once. After that, ASCII bytes are judged one by one, and
 * valid UTF-8 sequences found by utf8::SequenceLength are copied whole unless they encode
 * U+0080..U+009F.
 */
#include "base/control_escape.h"

#include <cstdint>

#include "base/utf8.h"

namespace pn {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes `digits` hex digits, most significant first: value 0x1B with 2 digits gives "1b".
void AppendHex(std::string& out, std::string_view prefix, unsigned value, int digits) {
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::string EscapeControls(std::string_view text, bool keep_crlf) {
  // Most text is printable ASCII (message IDs, names): copied at once up to
  // the first byte that needs a look.
  std::size_t plain = 0;
  while (plain < text.size()) {
    const auto c = static_cast<std::uint8_t>(text[plain]);
    if (c < 0x20 || c >= 0x7F) break;
    ++plain;
  }
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, plain));
  for (std::size_t i = plain; i < text.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c < 0x80) {
      // A lone "\r", or one at the very end, is still escaped under keep_crlf.
      const bool kept =
          c == '\t' || c == '\n' || (keep_crlf && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
      if ((c >= 0x20 && c != 0x7F) || kept)
        out += static_cast<char>(c);
      else
        AppendHex(out, "\\x", c, 2);
      ++i;
      continue;
    }
    const std::size_t n = utf8::SequenceLength(text, i);
    if (n == 0) {
      // Bytes from 0xA0 up that start no valid sequence are copied raw.
      if (c <= 0x9F)
        AppendHex(out, "\\x", c, 2);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    const auto second = static_cast<std::uint8_t>(text[i + 1]);
    if (n == 2 && c == 0xC2 && second <= 0x9F)
      AppendHex(out, "\\u00", second, 2);
    else
      out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace pn
