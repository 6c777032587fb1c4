/*
 * Text helpers for the services: URL-encoded form bodies decoded into ordered name/value pairs,
 * Basic credentials split into user and password, Content-Type values reduced to their media type,
 * and random tokens and identifiers. ParseForm passes each name and value through FormUnescape.
 * RandomToken and RandomId both draw their bytes through RandomBytes.
 */
#include "codec.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "base/base64.h"

namespace pn::sandbox {
namespace {

constexpr std::string_view kStd = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the value of one hexadecimal digit in either case, or -1 so that callers can reject
// malformed escapes.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Throws std::runtime_error when RAND_bytes reports failure, so callers never get unfilled zero
// bytes back.
std::string RandomBytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    throw std::runtime_error("no random bytes");
  return out;
}

}  // namespace

Result<std::string> FormUnescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // A digit is read only when it lies inside the text, so a trailing "%" or "%4" yields -1 and
      // an error naming the index of the "%"; "%2B" gives 2*16+11 = 43, a "+".
      int hi = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return Fail("invalid escape at " + std::to_string(i));
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

Result<Form> ParseForm(std::string_view body) {
  Form form;
  while (!body.empty()) {
    auto amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    // Empty pieces from "&&" or a trailing "&" are skipped; a piece without "=" becomes a name
    // with an empty value; repeated names are all kept in order.
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    PN_TRY(std::string name, FormUnescape(pair.substr(0, eq)));
    std::string value;
    if (eq != std::string_view::npos) {
      PN_TRY(value, FormUnescape(pair.substr(eq + 1)));
    }
    form.emplace_back(std::move(name), std::move(value));
  }
  return form;
}

const std::string* FormValue(const Form& form, std::string_view name) {
  for (const auto& [key, value] : form)
    if (key == name) return &value;
  return nullptr;
}

Result<BasicCredentials> ParseBasicAuth(std::string_view header) {
  constexpr std::string_view kScheme = "basic ";
  if (header.size() < kScheme.size()) return Fail("not basic authentication");
  // The scheme is compared against the lower-case kScheme without regard to case, and exactly one
  // blank must follow it.
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) return Fail("not basic authentication");
  PN_TRY(std::string plain, base64::Decode(header.substr(kScheme.size()), base64::kStd));
  auto colon = plain.find(':');
  // Splits at the first colon, so the password may itself contain colons.
  if (colon == std::string::npos) return Fail("basic credentials without a colon");
  return BasicCredentials{plain.substr(0, colon), plain.substr(colon + 1)};
}

std::string RandomToken(std::size_t bytes) { return base64::Encode(RandomBytes(bytes), base64::kRawUrl); }

std::string RandomId(std::size_t length) {
  constexpr std::string_view kChars = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string raw = RandomBytes(length);
  std::string out;
  // Each random byte picks a character by its remainder: byte 200 gives 200 % 36 = 20, which is
  // 'k'.
  for (unsigned char c : raw) out += kChars[c % kChars.size()];
  return out;
}

std::string MediaType(std::string_view content_type) {
  // Parameters after the first ';' are dropped and the ends trimmed: " Application/JSON;
  // charset=utf-8" becomes "application/json".
  std::string out(content_type.substr(0, content_type.find(';')));
  auto not_blank = [](unsigned char c) { return !std::isspace(c); };
  out.erase(out.begin(), std::find_if(out.begin(), out.end(), not_blank));
  out.erase(std::find_if(out.rbegin(), out.rend(), not_blank).base(), out.end());
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace pn::sandbox
