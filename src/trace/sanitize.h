#pragma once
// Masking of credentials in traced HTTP text.
#include <string>
#include <string_view>

namespace pn::trace {

inline constexpr std::string_view kPrivateDataPlaceholder = "[PRIVATE DATA HIDDEN]";

// Masks, in this order and in any letter case: the value of every header line
// named as a credential header (net/credentials.h: Authorization, X-Auth...,
// appSecret, ...); form and query values of fields whose name ends in
// password, passcode, token, apikey, api_key or secret; the whole value
// (text, number, object or array) of members whose key, in double or single
// quotes, holds one of those words with no "_" after it, with any blanks
// around the colon. An unterminated text value is masked to the end of its
// line, an unterminated object or array to the end of the text.
std::string Sanitize(std::string_view text);

}  // namespace pn::trace
