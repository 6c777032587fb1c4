#pragma once
// Quoting of user-typed words in parser messages: a double-quoted text with
// backslash escapes for quotes, control characters and invalid UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace pn::cli {

std::string Quote(std::string_view text);
// Back-quoted when the text has no back quote or control character, else
// double-quoted.
std::string BackQuote(std::string_view text);
// "[`a` `b`]"
std::string BackQuoteList(const std::vector<std::string>& words);

}  // namespace pn::cli
