#pragma once
// Small text helpers. Letter case is ASCII only, the same whatever the C
// locale: names, keys, schemes and settings are ASCII, and a byte of a UTF-8
// sequence must never change.
#include <string>
#include <string_view>

namespace pn {

// The C locale's white space.
inline constexpr std::string_view kSpaces = " \t\n\v\f\r";

// `text` without leading and trailing characters of `chars`.
std::string_view Trim(std::string_view text, std::string_view chars = kSpaces);
// `text` without trailing characters of `chars`.
std::string_view TrimRight(std::string_view text, std::string_view chars = kSpaces);

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string AsciiLower(std::string_view text);

// Equal but for ASCII letter case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// The user's home folder: HOMEDRIVE followed by HOMEPATH, else USERPROFILE,
// else HOME (hosts without the first three).
std::string UserHomeDir();

}  // namespace pn
