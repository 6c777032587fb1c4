#pragma once
// Base64 in the standard and URL-safe alphabets, with or without "="
// padding (RFC 4648). Token claims use the unpadded URL-safe form.
#include <string>
#include <string_view>

#include "base/error.h"

namespace pn::base64 {

struct Encoding {
  bool url_safe = false;  // "-" and "_" in place of "+" and "/"
  bool padded = true;     // "=" fills the last group to four characters
};

inline constexpr Encoding kStd{.url_safe = false, .padded = true};
inline constexpr Encoding kRawStd{.url_safe = false, .padded = false};
inline constexpr Encoding kUrl{.url_safe = true, .padded = true};
inline constexpr Encoding kRawUrl{.url_safe = true, .padded = false};

std::string Encode(std::string_view data, Encoding encoding = kStd);

// Decodes `text`. Line breaks ("\r", "\n") are skipped; any other character
// outside the alphabet, a misplaced or missing "=" (padded forms) or any "="
// (unpadded forms) is an error naming the offset of the fault.
Result<std::string> Decode(std::string_view text, Encoding encoding = kStd);

}  // namespace pn::base64
