#pragma once
// UTF-8 decoding for the YAML writer: invalid bytes read as U+FFFD, as the
// JSON writer writes them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pn::output {

// Decodes the code point at `pos` and advances `pos` past it.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
std::vector<char32_t> CodePoints(std::string_view text);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace pn::output
