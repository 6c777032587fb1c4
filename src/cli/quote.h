#pragma once
// Quoting of user-typed words in parser messages (Quote itself is
// base/quote.h, shared with the terminal's %q).
#include <string>
#include <string_view>
#include <vector>

#include "base/quote.h"

namespace pn::cli {

// Back-quoted when the text has no back quote or control character, else
// double-quoted.
std::string BackQuote(std::string_view text);
// "[`a` `b`]"
std::string BackQuoteList(const std::vector<std::string>& words);

}  // namespace pn::cli
