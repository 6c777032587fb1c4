#pragma once
// Small text helpers shared by the readers and writers.
#include <string>

namespace pn::utf8 {

// Appends code point `cp` encoded as UTF-8.
void Append(std::string& out, char32_t cp);

// The value of a hexadecimal digit, or -1.
int HexDigit(char c);

}  // namespace pn::utf8
