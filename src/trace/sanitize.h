#pragma once
// Masking of credentials in traced HTTP text.
#include <string>
#include <string_view>

namespace pn::trace {

inline constexpr std::string_view kPrivateDataPlaceholder = "[PRIVATE DATA HIDDEN]";

// Masks, in this order and in any letter case: the value of every header line
// named Authorization, X-Auth... or appSecret; form and query values of
// fields whose name ends in password, passcode, token, apikey, api_key or
// secret; JSON members whose key holds one of those words with no "_" after
// it, with any blanks around the colon. A value that is not terminated is
// masked to the end of its line, never further.
std::string Sanitize(std::string_view text);

}  // namespace pn::trace
