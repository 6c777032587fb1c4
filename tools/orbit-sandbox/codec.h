#pragma once
// Text codecs the services need (Base64 is base/base64.h): basic credentials,
// URL-encoded forms for the token service, random identifiers.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace pn::sandbox {

// Percent-decoding of one form component; "+" stands for a blank. A "%" not
// followed by two hexadecimal digits is an error.
Result<std::string> FormUnescape(std::string_view text);

// An "application/x-www-form-urlencoded" body as name/value pairs in order.
using Form = std::vector<std::pair<std::string, std::string>>;
Result<Form> ParseForm(std::string_view body);
// The first value of `name`, or nullptr.
const std::string* FormValue(const Form& form, std::string_view name);

// The user name and password of an "Authorization: Basic ..." value.
struct BasicCredentials {
  std::string user;
  std::string password;
};
Result<BasicCredentials> ParseBasicAuth(std::string_view header);

// `bytes` random bytes from the system's generator, as URL-safe Base64.
std::string RandomToken(std::size_t bytes);
// A random identifier of `length` characters from [0-9a-z].
std::string RandomId(std::size_t length);

// The media type of a Content-Type value: lower case, without parameters.
std::string MediaType(std::string_view content_type);

}  // namespace pn::sandbox
