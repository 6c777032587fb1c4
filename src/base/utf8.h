#pragma once
// Small text helpers shared by the readers and writers.
#include <cstddef>
#include <string>
#include <string_view>

namespace pn::utf8 {

// The length of the well-formed UTF-8 sequence that starts at `text[i]`, or
// 0 where none does: a stray continuation byte, a cut-off sequence, an
// overlong form, a surrogate (U+D800..U+DFFF) or a value past U+10FFFF.
// The one check of UTF-8 in this program; inline, as the campaign scanner
// runs it on every byte of text in other scripts.
inline std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = b(i);
  if (lead < 0x80) return 1;
  const std::size_t n = lead > 0xF4 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  if (lead == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
  if (lead == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
  if (lead == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
  if (lead == 0xF4 && b(i + 1) >= 0x90) return 0;  // past U+10FFFF
  return n;
}

// Whether all of `text` is well-formed UTF-8.
bool Valid(std::string_view text);

// Appends code point `cp` encoded as UTF-8.
void Append(std::string& out, char32_t cp);

// The value of a hexadecimal digit, or -1.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace pn::utf8
