#pragma once
// Line splitting and trimming shared by the readers of the line formats.
#include <string>
#include <string_view>
#include <vector>

namespace pn::kvstore {

// Lines ended by "\n", "\r\n" or "\r", without their ends.
std::vector<std::string_view> SplitLines(std::string_view text);
// Without leading and trailing blanks, tabs and form feeds.
std::string_view TrimBlanks(std::string_view text);
// "line N: <what>".
std::string LineError(std::size_t index, std::string_view what);

}  // namespace pn::kvstore
