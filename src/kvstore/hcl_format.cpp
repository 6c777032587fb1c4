// The attribute-and-block subset of HCL: `key = value` with texts, numbers,
// booleans, lists and objects; blocks `name "label" { ... }` become nested
// objects (repeated blocks merge); "#", "//" and "/* */" comments.
#include <cctype>
#include <cstdlib>
#include <string>

#include "base/json/value.h"
#include "kvstore/formats.h"

namespace pn::kvstore {
namespace {

// Bounds the nesting of values and bodies so that deep input fails instead of exhausting the
// stack.
constexpr int kMaxDepth = 256;

// Recursive-descent reader over text_ with cursor pos_; Peek skips blanks and comments before each
// look, and Body and Value call each other for blocks and object values, each level raising depth.
class HclParser {
 public:
  explicit HclParser(std::string_view text) : text_(text) {}

  Result<json::Value> Document() {
    json::Value object = json::Value::EmptyObject();
    PN_CHECK(Body(object, 0));
    // Body stops at "}" or the end, so a "}" left at the top level has no opening brace.
    if (pos_ < text_.size()) return Error("unexpected \"}\"");
    return object;
  }

 private:
  std::unexpected<pn::Error> Error(std::string_view what) const {
    std::size_t line = 1;
    // Lines are counted from 1 by the newlines before pos_.
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
    return Fail("hcl: line " + std::to_string(line) + ": " + std::string(what));
  }

  void SkipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '#' || text_.substr(pos_, 2) == "//") {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (text_.substr(pos_, 2) == "/*") {
        std::size_t end = text_.find("*/", pos_ + 2);
        pos_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  char Peek() {
    SkipSpace();
    // '\0' tells callers the text has ended.
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  static bool IdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  }

  Result<std::string> Identifier() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && IdentChar(text_[pos_])) ++pos_;
    if (pos_ == start) return Error("expected a name");
    return std::string(text_.substr(start, pos_ - start));
  }

  Result<std::string> QuotedText() {
    std::string out;
    // Starts on the opening quote; a line break or a missing closing quote fails, and escapes
    // decode as \n, \t, \r or the character itself.
    for (++pos_; pos_ < text_.size() && text_[pos_] != '"'; ++pos_) {
      char c = text_[pos_];
      if (c == '\n') return Error("line break inside a text");
      if (c == '\\' && pos_ + 1 < text_.size()) {
        char e = text_[++pos_];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      } else {
        out += c;
      }
    }
    if (pos_ >= text_.size()) return Error("unterminated text");
    ++pos_;
    return out;
  }

  Result<std::string> Key() { return Peek() == '"' ? QuotedText() : Identifier(); }

  Result<json::Value> Number() {
    std::size_t start = pos_;
    // For "+1.5e-3": the sign, then letters, digits, dots and a sign after e or E are taken; "+"
    // is dropped, leaving "1.5e-3", which strtod must consume entirely and which is kept as text.
    if (text_[pos_] == '-' || text_[pos_] == '+') ++pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
            ((text_[pos_] == '-' || text_[pos_] == '+') && (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E'))))
      ++pos_;
    std::string number(text_.substr(start, pos_ - start));
    if (number.starts_with('+')) number.erase(0, 1);
    char* end = nullptr;
    std::strtod(number.c_str(), &end);
    if (number.empty() || *end != '\0') return Error("invalid number \"" + number + "\"");
    return json::Value::NumberText(number);
  }

  Result<json::Value> Value(int depth) {
    if (depth > kMaxDepth) return Error("nested too deeply");
    char c = Peek();
    if (c == '"') {
      PN_TRY(std::string text, QuotedText());
      return json::Value(std::move(text));
    }
    if (c == '[') return List(depth);
    if (c == '{') {
      ++pos_;
      json::Value object = json::Value::EmptyObject();
      PN_CHECK(Body(object, depth + 1));
      if (Peek() != '}') return Error("expected \"}\"");
      ++pos_;
      return object;
    }
    if (c == '<') return Error("heredoc texts are not supported");
    if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) return Number();
    PN_TRY(std::string word, Identifier());
    // Only true and false are accepted as bare words; `null` or any other word is refused.
    if (word == "true" || word == "false") return json::Value(word == "true");
    return Error("unexpected \"" + word + "\"");
  }

  Result<json::Value> List(int depth) {
    ++pos_;
    json::Array items;
    // Peek returns '\0' at the end, which differs from "]", so the end is checked explicitly; a
    // trailing comma before "]" is allowed.
    while (Peek() != ']') {
      if (pos_ >= text_.size()) return Error("unterminated list");
      PN_TRY(json::Value item, Value(depth + 1));
      items.push_back(std::move(item));
      if (Peek() == ',')
        ++pos_;
      else if (Peek() != ']')
        return Error("expected \",\" or \"]\"");
    }
    ++pos_;
    return json::Value(std::move(items));
  }

  // Merges a block's object into `at`, keeping members already there.
  static void Merge(json::Value& at, const json::Value& add) {
    // Nested objects merge recursively and anything else is replaced through set: `a { x = 1 }`
    // then `a { y = 2 }` gives a: {x: 1, y: 2}.
    for (const json::Member& m : add.members()) {
      json::Value* have = at.find(m.key);
      if (have && have->is_object() && m.value.is_object())
        Merge(*have, m.value);
      else
        at.set(m.key, m.value);
    }
  }

  Status Body(json::Value& object, int depth) {
    if (depth > kMaxDepth) return Error("nested too deeply");
    while (Peek() != '\0' && Peek() != '}') {
      PN_TRY(std::string key, Key());
      // "=" makes an attribute; otherwise the key starts a block, optionally followed by quoted
      // labels.
      if (Peek() == '=') {
        ++pos_;
        PN_TRY(json::Value value, Value(depth + 1));
        object.set(key, std::move(value));
      } else {
        std::vector<std::string> path{key};
        while (Peek() == '"') {
          PN_TRY(std::string label, QuotedText());
          path.push_back(std::move(label));
        }
        if (Peek() != '{') return Error("expected \"=\" or \"{\" after \"" + key + "\"");
        PN_TRY(json::Value block, Value(depth + 1));
        // Labels wrap the block from the innermost outward: `a "b" "c" { x = 1 }` becomes {a: {b:
        // {c: {x: 1}}}} before merging.
        for (std::size_t i = path.size(); i-- > 1;) block = json::Value(json::Object{{path[i], std::move(block)}});
        Merge(object, json::Value(json::Object{{path[0], std::move(block)}}));
      }
      // A comma after any entry is optional.
      if (Peek() == ',') ++pos_;
    }
    return {};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<json::Value> ParseHclConfig(std::string_view text) { return HclParser(text).Document(); }

}  // namespace pn::kvstore
