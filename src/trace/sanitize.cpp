#include "trace/sanitize.h"

#include <re2/re2.h>

#include <array>

#include "base/strings.h"
#include "base/utf8.h"
#include "net/credentials.h"

namespace pn::trace {
namespace {

// The words of a secret's name, written as compared: lower case, without
// "_" and "-" (so api_key, API-Key and apikey are one; client_secret is
// covered by secret).
constexpr std::array<std::string_view, 10> kWords = {"password",   "passcode",   "secret",        "token",  "apikey",
                                                     "privatekey", "credential", "authorization", "cookie", "refresh"};

// What a name ends with when it describes a secret instead of holding it.
constexpr std::array<std::string_view, 5> kDescribers = {"type", "expiration", "expiresin", "expiry", "expires"};

std::string Compared(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != '_' && c != '-') out += AsciiLower(c);
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// End of the quoted text that starts at `at` (a quote): after its closing
// quote, or at the end of its line when it has none.
std::size_t QuotedEnd(std::string_view text, std::size_t at) {
  const char quote = text[at];
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n' && text[i + 1] != '\r') {
      ++i;
    } else if (text[i] == quote) {
      return i + 1;
    } else if (text[i] == '\n' || text[i] == '\r') {
      return i;
    }
  }
  return text.size();
}

// End of the object or array that starts at `at`: after its closing bracket,
// or the end of the text when it has none (a secret may follow on any line).
std::size_t NestedEnd(std::string_view text, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      i = QuotedEnd(text, i) - 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

// End of the member value that starts at `at`, whatever its kind; `at` when
// there is none.
std::size_t ValueEnd(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  char c = text[at];
  if (c == '"' || c == '\'') return QuotedEnd(text, at);
  if (c == '{' || c == '[') return NestedEnd(text, at);
  std::size_t end = at;
  while (end < text.size() && !IsBlank(text[end]) &&
         std::string_view(",}]\"'").find(text[end]) == std::string_view::npos)
    ++end;
  return end;
}

// A quoted key's text with its escapes decoded, so that "api\u006bey" is
// compared as apikey.
std::string DecodedKey(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    char e = raw[++i];
    if (e == 'u' && i + 4 < raw.size()) {
      char32_t cp = 0;
      bool hex = true;
      for (std::size_t k = 1; k <= 4; ++k) {
        int d = utf8::HexDigit(raw[i + k]);
        hex = hex && d >= 0;
        cp = cp * 16 + static_cast<char32_t>(d < 0 ? 0 : d);
      }
      if (hex) {
        utf8::Append(out, cp);
        i += 4;
        continue;
      }
    }
    out += e;  // \" \\ \/ and the letters of \b \f \n \r \t, which no word holds
  }
  return out;
}

// Members whose key names a secret, in double quotes (JSON) or single
// quotes (the printed form of other bodies): the whole value is replaced.
// Every quote is tried as the start of a key, so that no stray quote in
// the text can hide a member after it.
std::string MaskMembers(std::string_view text, std::string_view placeholder) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '"' && c != '\'') {
      out += c;
      ++i;
      continue;
    }
    std::size_t key_end = QuotedEnd(text, i);
    std::size_t colon = key_end;
    while (colon < text.size() && IsBlank(text[colon])) ++colon;
    bool closed = key_end > i + 1 && text[key_end - 1] == c;
    if (!closed || colon >= text.size() || text[colon] != ':') {
      out += c;
      ++i;
      continue;
    }
    std::size_t value = colon + 1;
    while (value < text.size() && IsBlank(text[value])) ++value;
    std::size_t end = ValueEnd(text, value);
    if (end == value || !IsSecretName(DecodedKey(text.substr(i + 1, key_end - i - 2)))) {
      out.append(text.substr(i, key_end - i));
      i = key_end;
      continue;
    }
    out.append(text.substr(i, key_end - i));
    out += ':';
    out += c;
    out += placeholder;
    out += c;
    i = end;
  }
  return out;
}

// "Name: value" lines whose name holds a secret: the rest of the line,
// its carriage return included, is replaced.
std::string MaskHeaderLines(std::string_view text, std::string_view placeholder) {
  static const RE2 line(R"((?m)^([!#$%&'*+.^_`|~0-9A-Za-z-]+): [^\n]*)");
  std::string out;
  std::size_t done = 0;
  re2::StringPiece input(text.data(), text.size()), match[2];
  while (done < text.size() && line.Match(input, done, text.size(), RE2::UNANCHORED, match, 2)) {
    std::size_t start = static_cast<std::size_t>(match[0].data() - text.data());
    std::size_t end = start + match[0].size();
    out.append(text.substr(done, start - done));
    std::string_view name(match[1].data(), match[1].size());
    if (IsSecretName(name)) {
      out.append(name);
      out += ": ";
      out.append(placeholder);
    } else {
      out.append(text.substr(start, end - start));
    }
    done = end;
  }
  if (done < text.size()) out.append(text.substr(done));
  return out;
}

// "%5F" -> "_": a form or query name as its receiver reads it.
std::string PercentDecoded(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    int hi = i + 2 < name.size() && name[i] == '%' ? utf8::HexDigit(name[i + 1]) : -1;
    int lo = hi >= 0 ? utf8::HexDigit(name[i + 2]) : -1;
    if (lo < 0) {
      out += name[i] == '+' ? ' ' : name[i];
      continue;
    }
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// name=value pairs of forms and queries whose name holds a secret: the
// value, to the next "&", blank or line end.
std::string MaskFormFields(std::string_view text, std::string_view placeholder) {
  static const RE2 field(R"(([^\s=&?;"'{}(),:]+)=([^&\s]*))");
  std::string out;
  std::size_t done = 0;
  re2::StringPiece input(text.data(), text.size()), match[3];
  while (done < text.size() && field.Match(input, done, text.size(), RE2::UNANCHORED, match, 3)) {
    std::size_t start = static_cast<std::size_t>(match[0].data() - text.data());
    std::size_t value = static_cast<std::size_t>(match[2].data() - text.data());
    std::size_t end = value + match[2].size();
    out.append(text.substr(done, value - done));
    if (IsSecretName(PercentDecoded(std::string_view(match[1].data(), match[1].size())))) {
      out.append(placeholder);
    } else {
      out.append(text.substr(value, end - value));
    }
    done = std::max(end, start + 1);
  }
  if (done < text.size()) out.append(text.substr(done));
  return out;
}

// scheme://user:PASSWORD@ (also with the slashes escaped, as JSON may).
std::string MaskUriPasswords(std::string text, std::string_view placeholder) {
  static const RE2 uri(R"(([A-Za-z][A-Za-z0-9+.-]*:(?:\\?/){2}[^\s/@:"'\\]*:)[^\s/@"]*@)");
  RE2::GlobalReplace(&text, uri, "\\1" + std::string(placeholder) + "@");
  return text;
}

}  // namespace

bool IsSecretName(std::string_view name) {
  if (net::IsCredentialHeader(name)) return true;
  const std::string compared = Compared(name);
  bool holds = false;
  for (std::string_view word : kWords) holds = holds || compared.find(word) != std::string::npos;
  if (!holds) return false;
  for (std::string_view describer : kDescribers)
    if (compared.ends_with(describer)) return false;
  return true;
}

std::string Sanitize(std::string_view text) {
  const std::string_view placeholder = kPrivateDataPlaceholder;
  std::string out = MaskHeaderLines(text, placeholder);
  out = MaskMembers(out, placeholder);
  out = MaskFormFields(out, placeholder);
  return MaskUriPasswords(std::move(out), placeholder);
}

}  // namespace pn::trace
