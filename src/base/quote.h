#pragma once
// The one quoting of a text for messages: double quotes, backslash escapes
// for quotes, backslashes and control characters, well-formed UTF-8 kept and
// every byte of a malformed sequence shown as "\xNN".
#include <string>
#include <string_view>

namespace pn {

std::string Quote(std::string_view text);

}  // namespace pn
