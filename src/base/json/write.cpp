/*
 * Serializes a Value tree to JSON text. Writer walks the tree recursively and appends to the
 * caller's string. Depth is used only to indent: Newline does nothing when indent is empty, which
 * gives compact output. WriteString serves both string values and object keys, copying runs of
 * plain bytes with one append and escaping only where needed. Numbers go out as their stored text
 * unchanged.
 */
#include "base/json/write.h"

#include <algorithm>

#include "base/utf8.h"

namespace pn::json {
namespace {

class Writer {
 public:
  Writer(std::string& out, const WriteOptions& o) : out_(out), o_(o) {}

  void Write(const Value& v, int depth) {
    switch (v.kind()) {
      case Kind::Null: out_ += "null"; break;
      case Kind::Bool: out_ += v.as_bool() ? "true" : "false"; break;
      case Kind::Number: out_ += v.text(); break;
      case Kind::String: WriteString(out_, v.text(), o_.escape_html); break;
      case Kind::Array: WriteArray(v.items(), depth); break;
      case Kind::Object: WriteObject(v.members(), depth); break;
    }
  }

 private:
  void Newline(int depth) {
    if (o_.indent.empty()) return;
    out_ += '\n';
    for (int i = 0; i < depth; ++i) out_ += o_.indent;
  }

  void WriteArray(const Array& items, int depth) {
    if (items.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out_ += ',';
      // Each comma comes before the newline. With indent "  " at depth 0, [1,2] becomes "[\n  1,\n
      // 2\n]".
      Newline(depth + 1);
      Write(items[i], depth + 1);
    }
    Newline(depth);
    out_ += ']';
  }

  void WriteObject(const Object& members, int depth) {
    if (members.empty()) {
      out_ += "{}";
      return;
    }
    // Sorting pointers leaves the members themselves in place, and stable_sort keeps duplicate
    // keys in document order.
    std::vector<const Member*> order;
    order.reserve(members.size());
    for (const Member& m : members) order.push_back(&m);
    if (o_.sort_keys)
      std::stable_sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
    out_ += '{';
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i) out_ += ',';
      Newline(depth + 1);
      WriteString(out_, order[i]->key, o_.escape_html);
      out_ += o_.indent.empty() ? ":" : ": ";
      Write(order[i]->value, depth + 1);
    }
    Newline(depth);
    out_ += '}';
  }

  std::string& out_;
  const WriteOptions& o_;
};

}  // namespace

void WriteString(std::string& out, std::string_view s, bool escape_html) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  // flush appends the bytes from run up to i unescaped; run marks the first byte not yet copied.
  auto flush = [&](std::size_t i) { out.append(s.data() + run, i - run); };
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      bool html = escape_html && (c == '<' || c == '>' || c == '&');
      if (c >= 0x20 && c != '"' && c != '\\' && !html) {
        ++i;
        continue;
      }
      flush(i);
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
      }
      run = ++i;
      continue;
    }
    std::size_t n = utf8::SequenceLength(s, i);
    // Each byte that starts no well-formed sequence becomes one U+FFFD and scanning resumes at the
    // next byte, so a cut-off "E2 80" gives two.
    if (n == 0) {
      flush(i);
      out += "\\ufffd";
      run = ++i;
      continue;
    }
    // U+2028 and U+2029 (E2 80 A8/A9) break JavaScript parsers.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      // Masking with 0xFE lets one test match both A8 and A9.
      flush(i);
      out += (static_cast<unsigned char>(s[i + 2]) == 0xA8) ? "\\u2028" : "\\u2029";
      i += 3;
      run = i;
      continue;
    }
    // A well-formed multibyte sequence stays in the current run and is copied unchanged at the
    // next flush.
    i += n;
  }
  // Copies the trailing run; an empty string gives just two quotes.
  flush(s.size());
  out += '"';
}

void WriteTo(std::string& out, const Value& value, const WriteOptions& options) {
  Writer(out, options).Write(value, 0);
}

std::string Write(const Value& value, const WriteOptions& options) {
  std::string out;
  WriteTo(out, value, options);
  return out;
}

}  // namespace pn::json
