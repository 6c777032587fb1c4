#include "base/control_escape.h"

#include <cstdint>

namespace pn {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, std::string_view prefix, unsigned value, int digits) {
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// Length of the valid UTF-8 sequence that starts at `i`, or 0.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = b(i);
  std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and values past U+10FFFF.
  if (lead == 0xE0 && b(i + 1) < 0xA0) return 0;
  if (lead == 0xED && b(i + 1) >= 0xA0) return 0;
  if (lead == 0xF0 && b(i + 1) < 0x90) return 0;
  if (lead == 0xF4 && b(i + 1) >= 0x90) return 0;
  return n;
}

}  // namespace

std::string EscapeControls(std::string_view text, bool keep_crlf) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c < 0x80) {
      const bool kept =
          c == '\t' || c == '\n' || (keep_crlf && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
      if ((c >= 0x20 && c != 0x7F) || kept)
        out += static_cast<char>(c);
      else
        AppendHex(out, "\\x", c, 2);
      ++i;
      continue;
    }
    const std::size_t n = SequenceLength(text, i);
    if (n == 0) {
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
