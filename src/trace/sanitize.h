#pragma once
// Masking of credentials in traced HTTP text.
#include <string>
#include <string_view>

namespace pn::trace {

inline constexpr std::string_view kPrivateDataPlaceholder = "[PRIVATE DATA HIDDEN]";

// Masks, in this order: the value of every header line named Authorization
// or X-Auth... (any letter case); form and query values of parameters whose
// name ends in password, token, apikey or passcode; JSON string members whose
// key contains password, token or apikey with no "_" after the word.
std::string Sanitize(std::string_view text);

}  // namespace pn::trace
