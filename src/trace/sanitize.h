#pragma once
// Masking of credentials in traced HTTP text.
#include <string>
#include <string_view>

namespace pn::trace {

inline constexpr std::string_view kPrivateDataPlaceholder = "[PRIVATE DATA HIDDEN]";

// Whether a header, JSON member, form field or query parameter of this
// name holds a secret: its name, in any letter case and with "_" or "-"
// anywhere, contains password, passcode, secret, token, apikey,
// private_key, credential, authorization, cookie or refresh, or it is one of
// the credential headers (net/credentials.h). Names that describe a secret
// rather than hold it (token_type, a ..._expiration) are not.
bool IsSecretName(std::string_view name);

// Masks every value whose name holds a secret: the rest of a header line;
// the whole value of a JSON member (text, number, object or array; keys in
// double or single quotes, compared after their escapes are decoded); a
// form or query value, to the next "&", blank or line end; and the password
// of any URI with user information (scheme://user:PASSWORD@). An
// unterminated text value is masked to the end of its line, an unterminated
// object or array to the end of the text.
std::string Sanitize(std::string_view text);

}  // namespace pn::trace
