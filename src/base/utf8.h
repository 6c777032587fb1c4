#pragma once
// Small text helpers shared by the readers and writers.
#include <cstddef>
#include <string>
#include <string_view>

namespace pn::utf8 {

// The length of the well-formed UTF-8 sequence that starts at `text[i]`, or
// 0 where none does: a stray continuation byte, a cut-off sequence, an
// overlong form, a surrogate (U+D800..U+DFFF) or a value past U+10FFFF.
// The one check of UTF-8 in this program.
std::size_t SequenceLength(std::string_view text, std::size_t i);

// Whether all of `text` is well-formed UTF-8.
bool Valid(std::string_view text);

// Appends code point `cp` encoded as UTF-8.
void Append(std::string& out, char32_t cp);

// The value of a hexadecimal digit, or -1.
int HexDigit(char c);

}  // namespace pn::utf8
