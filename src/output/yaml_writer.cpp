// Block-style YAML from a JSON document.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "output/members.h"
#include "output/numbers.h"
#include "output/utf8.h"
#include "output/yaml.h"

namespace pn::output {
namespace {

constexpr std::size_t kMaxImplicitKey = 1000;

void Indent(std::string& out, int n) { out.append(static_cast<std::size_t>(n), ' '); }

void DoubleQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = DecodeUtf8(text, pos);
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case 0: out += "\\0"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\v': out += "\\v"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      case 0x1B: out += "\\e"; continue;
      case 0x85: out += "\\N"; continue;
      case 0x2028: out += "\\L"; continue;
      case 0x2029: out += "\\P"; continue;
      default: break;
    }
    char buf[12];
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(cp));
      out += buf;
    } else if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
      out += buf;
    } else {
      AppendUtf8(out, cp);
    }
  }
  out += '"';
}

void SingleQuoted(std::string& out, std::string_view text) {
  out += '\'';
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

// "|" with an indentation indicator when the first line starts with a blank,
// and "-" when the text has no final line break.
void Literal(std::string& out, std::string_view text, int indent) {
  out += '|';
  if (text.front() == ' ') out += '2';
  if (text.back() != '\n') out += '-';
  out += '\n';
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) Indent(out, indent);
    out.append(text.substr(start, end - start));
    out += '\n';
    start = end + 1;
  }
}

// Invalid UTF-8 becomes U+FFFD, as in the JSON form.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) AppendUtf8(out, DecodeUtf8(text, pos));
  return out;
}

// A text scalar; a literal block ends with its own line break, the others
// do not. `indent` is the indentation of a literal block's lines.
void Text(std::string& out, std::string_view raw, bool is_key, int indent) {
  std::string text = ValidUtf8(raw);
  switch (ChooseStyle(text, !is_key)) {
    case ScalarStyle::Plain: out += text; break;
    case ScalarStyle::SingleQuoted: SingleQuoted(out, text); break;
    case ScalarStyle::DoubleQuoted: DoubleQuoted(out, text); break;
    case ScalarStyle::Literal: Literal(out, text, indent); break;
  }
}

bool IsIntegerText(const std::string& text) { return text.find_first_of(".eE") == std::string::npos; }

// A scalar, or "{}" / "[]", followed by a line break.
void ScalarLine(std::string& out, const json::Value& v, int indent) {
  switch (v.kind()) {
    case json::Kind::Null: out += "null"; break;
    case json::Kind::Bool: out += v.as_bool() ? "true" : "false"; break;
    case json::Kind::Number:
      if (auto d = v.to_double(); d && !IsIntegerText(v.text()))
        out += FloatCell(*d, false);
      else
        out += v.text();
      break;
    case json::Kind::String:
      Text(out, v.text(), false, indent);
      if (!out.empty() && out.back() == '\n') return;  // literal block
      break;
    case json::Kind::Array: out += "[]"; break;
    case json::Kind::Object: out += "{}"; break;
  }
  out += '\n';
}

bool IsBlock(const json::Value& v) {
  return (v.is_array() && !v.items().empty()) || (v.is_object() && !v.members().empty());
}

// Members in key order; of duplicate keys the last one wins.
std::vector<const json::Member*> SortedMembers(const json::Value& object) {
  std::vector<const json::Member*> members = UniqueMembers(object.members());
  std::stable_sort(members.begin(), members.end(),
                   [](const json::Member* a, const json::Member* b) { return YamlKeyLess(a->key, b->key); });
  return members;
}

void Node(std::string& out, const json::Value& v, int indent, bool inline_first);

void Mapping(std::string& out, const json::Value& object, int indent, bool inline_first) {
  bool first = true;
  for (const json::Member* m : SortedMembers(object)) {
    if (!first || !inline_first) Indent(out, indent);
    first = false;
    // Readers take implicit keys of at most 1024 characters; longer keys
    // are written as explicit "? key" entries.
    bool explicit_key = m->key.size() > kMaxImplicitKey;
    if (explicit_key) {
      out += "? ";
      DoubleQuoted(out, ValidUtf8(m->key));
      out += '\n';
      Indent(out, indent);
    } else {
      Text(out, m->key, true, indent);
    }
    out += ':';
    const json::Value& value = m->value;
    if (!IsBlock(value)) {
      out += ' ';
      ScalarLine(out, value, indent + 2);
    } else {
      out += '\n';
      // List items sit at their key's indentation, mapping members deeper.
      Node(out, value, value.is_array() && !explicit_key ? indent : indent + 2, false);
    }
  }
}

void Sequence(std::string& out, const json::Value& array, int indent, bool inline_first) {
  bool first = true;
  for (const auto& item : array.items()) {
    if (!first || !inline_first) Indent(out, indent);
    first = false;
    out += "- ";
    if (IsBlock(item))
      Node(out, item, indent + 2, true);
    else
      ScalarLine(out, item, indent + 2);
  }
}

// `inline_first`: the first line continues a line already begun ("- ").
void Node(std::string& out, const json::Value& v, int indent, bool inline_first) {
  if (v.is_object() && !v.members().empty()) return Mapping(out, v, indent, inline_first);
  if (v.is_array() && !v.items().empty()) return Sequence(out, v, indent, inline_first);
  ScalarLine(out, v, indent);
}

}  // namespace

std::string ToYaml(const json::Value& data) {
  std::string out;
  if (data.is_string() && ChooseStyle(data.text(), true) == ScalarStyle::Literal && data.text().front() == ' ') {
    DoubleQuoted(out, data.text());  // a document-level literal block cannot carry the indicator safely
    return out + '\n';
  }
  Node(out, data, data.is_string() ? 2 : 0, false);
  return out;
}

}  // namespace pn::output
