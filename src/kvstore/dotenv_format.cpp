// Dotenv files: "KEY=value" lines, optionally after "export "; "#" starts a
// comment; values single-quoted (literal), double-quoted (with \n, \t, \",
// \\ escapes) or bare (up to a " #" comment, trimmed).
#include <cctype>
#include <string>

#include "kvstore/formats.h"
#include "kvstore/text_lines.h"

namespace pn::kvstore {
namespace {

// Keys may also contain '.' and '-'.
bool IsKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'; }

Result<std::string> DoubleQuoted(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    // A lone backslash at the very end is kept as it is.
    if (body[i] != '\\' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    char c = body[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// The value after "=": quoted values must close; the rest of the line may
// only hold a comment.
Result<std::string> ParseValue(std::string_view rest) {
  rest = TrimBlanks(rest);
  if (rest.empty()) return std::string();
  char quote = rest[0];
  if (quote == '\'' || quote == '"') {
    std::size_t end = 1;
    while (end < rest.size() && rest[end] != quote) end += (quote == '"' && rest[end] == '\\') ? 2 : 1;
    if (end >= rest.size()) return Fail("unterminated quoted value");
    std::string_view after = TrimBlanks(rest.substr(end + 1));
    if (!after.empty() && after[0] != '#') return Fail("unexpected text after the quoted value");
    std::string_view body = rest.substr(1, end - 1);
    return quote == '\'' ? std::string(body) : DoubleQuoted(body);
  }
  // A bare value starting with "#" is a comment and yields ""; later only " #" starts a comment,
  // so `a#b` is kept whole and `abc # note` gives "abc".
  if (rest[0] == '#') return std::string();
  std::size_t comment = rest.find(" #");
  return std::string(TrimBlanks(rest.substr(0, comment)));
}

}  // namespace

Result<json::Value> ParseDotenvConfig(std::string_view text) {
  json::Value object = json::Value::EmptyObject();
  std::vector<std::string_view> lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = TrimBlanks(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    // The "export " prefix is dropped, then the key is read.
    if (line.starts_with("export ")) line = TrimBlanks(line.substr(7));
    std::size_t end = 0;
    while (end < line.size() && IsKeyChar(line[end])) ++end;
    std::string_view key = line.substr(0, end);
    std::string_view rest = TrimBlanks(line.substr(end));
    // The key ends at the first non-key character, so `KEY = v` and `KEY: v` are both accepted
    // after trimming; "=" and ":" both separate.
    if (key.empty() || rest.empty() || (rest[0] != '=' && rest[0] != ':'))
      return Fail(LineError(i, "expected KEY=VALUE"));
    auto value = ParseValue(rest.substr(1));
    if (!value) return Fail(LineError(i, value.error().message()));
    // Every value is stored as a JSON string, keys as written.
    object.set(key, json::Value(*value));
  }
  return object;
}

}  // namespace pn::kvstore
