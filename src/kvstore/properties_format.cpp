// Java-style properties: "key=value", "key: value" or "key value"; "#" and
// "!" start comment lines; a line ending in an odd number of backslashes
// continues on the next; backslash escapes including \uXXXX.
#include <string>

#include "base/utf8.h"
#include "kvstore/formats.h"
#include "kvstore/text_lines.h"

namespace pn::kvstore {
namespace {

// Counts the backslashes at the end of the line. "a\\" ends in an escaped backslash and does not
// continue, but "a\\\" does.
bool EndsWithOddBackslashes(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[line.size() - 1 - n] == '\\') ++n;
  return n % 2 == 1;
}

// Resolves the backslash escapes of a key or value.
Result<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape, so it is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    if (c == 't')
      out += '\t';
    else if (c == 'n')
      out += '\n';
    else if (c == 'r')
      out += '\r';
    else if (c == 'f')
      out += '\f';
    else if (c == 'u') {
      if (i + 4 >= text.size()) return Fail("incomplete \\u escape");
      unsigned cp = 0;
      for (int k = 1; k <= 4; ++k) {
        int d = utf8::HexDigit(text[i + k]);
        if (d < 0) return Fail("invalid \\u escape");
        cp = cp * 16 + static_cast<unsigned>(d);
      }
      utf8::Append(out, cp);
      i += 4;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits a logical line at the first unescaped "=", ":" or blank.
std::pair<std::string_view, std::string_view> SplitKeyValue(std::string_view line) {
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    if (line[i] == '\\') {
      // Skips the escaped character, so "a\=b=c" splits at the second "=" with raw key "a\=b",
      // which unescapes to "a=b". A final backslash pushes i past the end, hence the min below.
      ++i;
      continue;
    }
    if (line[i] == '=' || line[i] == ':' || line[i] == ' ' || line[i] == '\t' || line[i] == '\f') break;
  }
  std::string_view key = line.substr(0, std::min(i, line.size()));
  std::string_view rest = i < line.size() ? line.substr(i) : std::string_view();
  rest = TrimBlanks(rest);
  // Only one "=" or ":" is dropped, so "k = = v" gives the value "= v", and "k v" splits at the
  // blank.
  if (!rest.empty() && (rest[0] == '=' || rest[0] == ':')) rest = rest.substr(1);
  std::size_t start = rest.find_first_not_of(" \t\f");
  return {key, start == std::string_view::npos ? std::string_view() : rest.substr(start)};
}

}  // namespace

Result<json::Value> ParsePropertiesConfig(std::string_view text) {
  json::Value object = json::Value::EmptyObject();
  std::vector<std::string_view> lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Errors name the first physical line of a continued logical line.
    std::size_t first = i;
    std::string_view start = TrimBlanks(lines[i]);
    if (start.empty() || start[0] == '#' || start[0] == '!') continue;
    std::string logical(lines[i].substr(lines[i].find_first_not_of(" \t\f")));
    // Each continuation drops its backslash and joins the next line without its leading blanks.
    // Lines that look like comments are joined as content.
    while (EndsWithOddBackslashes(logical) && i + 1 < lines.size()) {
      logical.pop_back();
      std::string_view next = lines[++i];
      std::size_t lead = next.find_first_not_of(" \t\f");
      if (lead != std::string_view::npos) logical += next.substr(lead);
    }
    // A continuation on the last line has no next line to join, so its backslash is just dropped.
    if (EndsWithOddBackslashes(logical)) logical.pop_back();
    auto [raw_key, raw_value] = SplitKeyValue(logical);
    auto key = Unescape(raw_key);
    auto value = Unescape(raw_value);
    if (!key) return Fail(LineError(first, key.error().message()));
    if (!value) return Fail(LineError(first, value.error().message()));
    object.set(*key, json::Value(*value));
  }
  return object;
}

}  // namespace pn::kvstore
