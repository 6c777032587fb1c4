// Scalar styles: plain where a reader takes the text back as a text,
// otherwise quoted, or a literal block for texts with line breaks.
#include <re2/re2.h>

#include "output/utf8.h"
#include "output/yaml.h"

namespace pn::output {
namespace {

// Characters a YAML reader does not accept unescaped.
bool IsPrintable(char32_t cp) {
  if (cp == '\n') return true;
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;
  if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return false;
  return true;
}

bool AllPrintable(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (!IsPrintable(DecodeUtf8(text, pos))) return false;
  return true;
}

bool IsIndicator(char c) { return std::string_view(",[]{}#&*!|>'\"%@`").find(c) != std::string_view::npos; }

// A single-line printable text a plain scalar can hold unchanged.
bool PlainSafe(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  if (IsIndicator(text.front())) return false;
  if (text.starts_with("---") || text.starts_with("...")) return false;
  char first = text.front();
  if ((first == '-' || first == '?' || first == ':') && (text.size() == 1 || text[1] == ' ')) return false;
  if (text.back() == ':' || text.find(": ") != std::string_view::npos) return false;
  if (text.find(" #") != std::string_view::npos) return false;
  return true;
}

// Literal blocks lose trailing blanks of a line and need care with leading
// breaks; such texts are double-quoted instead. So are texts ending in
// several line breaks: their block would take in the empty line that ends
// the printed document.
bool LiteralSafe(std::string_view text) {
  if (text.front() == '\n' || text.back() == ' ' || text.ends_with("\n\n")) return false;
  if (text.find(" \n") != std::string_view::npos) return false;
  return text.find_first_not_of('\n') != std::string_view::npos;
}

}  // namespace

bool ReadsAsOtherType(std::string_view text) {
  static const RE2 pattern(
      "(?:~|null|Null|NULL"
      "|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|[-+]?(?:0b[0-1_]+|0o?[0-7_]+|0x[0-9a-fA-F_]+|[0-9][0-9_]*|[0-9][0-9_]*(?::[0-5]?[0-9])+)"
      "|[-+]?(?:[0-9][0-9_]*)?\\.[0-9_]*(?:[eE][-+]?[0-9]+)?"
      "|[-+]?[0-9][0-9_]*(?:\\.[0-9_]*)?[eE][-+]?[0-9]+"
      "|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*"
      "|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN)"
      "|<<|="
      "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(?:[Tt ].*)?)");
  return text.empty() || RE2::FullMatch(text, pattern);
}

ScalarStyle ChooseStyle(std::string_view text, bool allow_literal) {
  bool printable = AllPrintable(text);
  bool multi_line = text.find('\n') != std::string_view::npos;
  if (multi_line) {
    return allow_literal && printable && LiteralSafe(text) ? ScalarStyle::Literal : ScalarStyle::DoubleQuoted;
  }
  if (!printable || ReadsAsOtherType(text)) return ScalarStyle::DoubleQuoted;
  return PlainSafe(text) ? ScalarStyle::Plain : ScalarStyle::SingleQuoted;
}

}  // namespace pn::output
