// INI files: "[section]" headers, "key = value" or "key: value" lines, ";"
// and "#" comments (also after a value, following a blank). Keys outside any
// section are top-level; others are "section.key".
#include <string>

#include "kvstore/formats.h"
#include "kvstore/text_lines.h"

namespace pn::kvstore {
namespace {

// Removes one pair of matching outer quotes, single or double, and returns what is inside
// untouched, so a ";" inside quotes stays. Otherwise it cuts at the first ";" or "#" that follows
// a blank or tab, then trims: "a b ; note" gives "a b", while "a;b" stays whole.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  std::size_t comment = std::string_view::npos;
  for (std::size_t i = 1; i < value.size(); ++i)
    if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
      comment = i;
      break;
    }
  return TrimBlanks(value.substr(0, comment));
}

}  // namespace

Result<json::Value> ParseIniConfig(std::string_view text) {
  json::Value object = json::Value::EmptyObject();
  std::string section;
  std::vector<std::string_view> lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = TrimBlanks(lines[i]);
    // A UTF-8 byte order mark is skipped only at the start of the first line.
    if (i == 0 && line.starts_with("\xEF\xBB\xBF")) line = TrimBlanks(line.substr(3));
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return Fail(LineError(i, "unclosed section header"));
      section = std::string(TrimBlanks(line.substr(1, line.size() - 2)));
      continue;
    }
    std::size_t sep = line.find_first_of("=:");
    if (sep == std::string_view::npos) return Fail(LineError(i, "key-value delimiter not found"));
    std::string_view key = TrimBlanks(line.substr(0, sep));
    if (key.empty()) return Fail(LineError(i, "empty key"));
    // Keys under "[DEFAULT]" count as top-level, while key "host" under "[db]" becomes "db.host".
    std::string name = section.empty() || section == "DEFAULT" ? std::string(key) : section + "." + std::string(key);
    object.set(name, json::Value(std::string(Unquote(TrimBlanks(line.substr(sep + 1))))));
  }
  return object;
}

}  // namespace pn::kvstore
