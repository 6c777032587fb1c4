#include "trace/sanitize.h"

#include <re2/re2.h>

#include "net/credentials.h"

namespace pn::trace {
namespace {

// The words whose values are credentials: a form field whose name ends in
// one, or a JSON member whose key holds one with no "_" after it.
const std::string kWords = "(?:password|passcode|token|apikey|api_key|secret)";

// "^(Authorization|X-Auth\S*|...): " from the one list of credential headers.
std::string HeaderPattern() {
  std::string names;
  for (const net::CredentialHeader& header : net::kCredentialHeaders) {
    if (!names.empty()) names += '|';
    names += RE2::QuoteMeta(header.name);
    if (header.prefix) names += R"(\S*)";
  }
  return "(?mi)^(" + names + "): .*";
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

// Members whose key names a credential, in double quotes (JSON) or single
// quotes (the printed form of other bodies): the whole value is replaced,
// be it text, a number, an object or an array.
std::string MaskMembers(const std::string& text, const std::string& placeholder) {
  static const RE2 key(R"re((?i)"([^"\n]*)re" + kWords + R"re([^"_\n]*)"\s*:\s*|'([^'\n]*)re" + kWords +
                       R"re([^'_\n]*)'\s*:\s*)re");
  std::string out;
  std::size_t done = 0;
  re2::StringPiece input(text), match;
  while (done < text.size() && key.Match(input, done, text.size(), RE2::UNANCHORED, &match, 1)) {
    std::size_t start = static_cast<std::size_t>(match.data() - text.data());
    std::size_t value = start + match.size();
    std::size_t end = ValueEnd(text, value);
    if (end == value) {  // nothing to mask
      out.append(text, done, value - done);
      done = value;
      continue;
    }
    const char quote = text[start];
    std::size_t key_end = text.find(quote, start + 1);
    out.append(text, done, start - done);
    out.append(text, start, key_end + 1 - start);
    out += ':';
    out += quote + placeholder + quote;
    done = end;
  }
  out.append(text, done, std::string::npos);
  return out;
}

}  // namespace

std::string Sanitize(std::string_view text) {
  // Header names are case-insensitive, so "authorization:" is masked too.
  // The rest of the line is replaced, its carriage return included.
  static const RE2 header(HeaderPattern());
  // A value runs to the next "&" or the end of its line, never further.
  static const RE2 form("(?i)(" + kWords + R"()=[^&\r\n]*)");
  const std::string placeholder(kPrivateDataPlaceholder);
  std::string out(text);
  RE2::GlobalReplace(&out, header, "\\1: " + placeholder);
  RE2::GlobalReplace(&out, form, "\\1=" + placeholder);
  return MaskMembers(out, placeholder);
}

}  // namespace pn::trace
