/*
 * Reads JSON by recursive descent. A Parser walks the text with one position, and ParseValue hands
 * each value to the object, array, string, number or literal reader by its first byte. Every
 * failure goes through Error or Fault, which keep only the first message, so the calls that return
 * false as the stack unwinds add nothing. In strict mode the parser also checks UTF-8 and
 * surrogate escapes, refuses repeated keys, and keeps path_ so a TextFault can say where it
 * happened. The public functions drive the Parser; the raw ones slice value text out of the input
 * with SkipValue instead of keeping the parsed values.
 */
#include "base/json/parse.h"

#include <cstdio>
#include <optional>
#include <unordered_set>

#include "base/utf8.h"

namespace pn::json {
namespace {

// The top-level value has depth 0 and each nesting level adds one, so values down to depth 1000
// are accepted and recursion stays bounded.
constexpr int kMaxDepth = 1000;

// Holds a view of the text, not a copy, so the text must outlive the Parser and any view taken
// from it.
class Parser {
 public:
  // Only kUserInput turns on the UTF-8, surrogate and repeated-member checks and the path
  // tracking.
  explicit Parser(std::string_view text, Strictness strictness = Strictness::kLenient)
      : s_(text), strict_(strictness == Strictness::kUserInput) {}

  Result<Value> Document() {
    SkipBlanks();
    Value v;
    if (!ParseValue(v, 0)) return Fail(Failure());
    SkipBlanks();
    // A valid value followed by more than blanks, such as "1 2", fails here.
    if (pos_ < s_.size()) return Fail(Describe("after top-level value"));
    return v;
  }

  // The first error met, with its TextFault when it is one.
  pn::Error Failure() const { return fault_ ? pn::Error::With(error_, *fault_) : pn::Error(error_); }

  // Skips one value, leaving pos_ after it; returns false on a syntax error.
  bool SkipValue(int depth) {
    // Skipping builds the whole value and throws it away, so a skipped value gets the full grammar
    // check.
    Value ignored;
    return ParseValue(ignored, depth);
  }

  void SkipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  // Skips blanks before looking, so callers need not skip them first.
  bool Eat(char c) {
    SkipBlanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool AtEnd() const { return pos_ >= s_.size(); }
  std::size_t pos() const { return pos_; }
  std::string_view text() const { return s_; }
  const std::string& error() const { return error_; }
  // Returns false so a caller can write `return Error(...)`; a later message never replaces the
  // first.
  bool Error(std::string what) {
    if (error_.empty()) error_ = std::move(what);
    return false;
  }
  bool Expect(char c, const char* context) {
    if (Eat(c)) return true;
    return Error(Describe(context));
  }
  bool ParseString(std::string& out);
  bool ParseValue(Value& out, int depth);

  // At the end of the text the context is dropped and "unexpected end" is reported instead.
  // Printable ASCII is shown quoted, any other byte in hex.
  std::string Describe(const char* context) const {
    if (pos_ >= s_.size()) return "unexpected end of JSON input";
    unsigned char c = static_cast<unsigned char>(s_[pos_]);
    char shown[16];
    if (c >= 0x20 && c < 0x7f)
      std::snprintf(shown, sizeof shown, "'%c'", c);
    else
      std::snprintf(shown, sizeof shown, "byte 0x%02x", c);
    return std::string("invalid character ") + shown + " " + context + " " + Where(pos_);
  }

 private:
  void Position(std::size_t at, std::size_t& line, std::size_t& column) const {
    line = column = 1;
    for (std::size_t i = 0; i < at && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
  }
  std::string Where(std::size_t at) const {
    std::size_t line, column;
    Position(at, line, column);
    return "(line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
  }
  // Steps "a", "[2]", "c" join as "a[2].c": a dot goes before a key but not before an index or the
  // first step.
  std::string Path() const {
    std::string path;
    for (const std::string& step : path_) path += (path.empty() || step[0] == '[' ? "" : ".") + step;
    return path;
  }
  // A TextFault of the user's input at byte `at`.
  bool Fault(TextFault::Kind kind, std::size_t at, std::string_view escape = {}, std::string_view key = {});
  bool RepeatsEarlierKey(const Object& members, std::unordered_set<std::string>& many);
  bool ParseNumber(Value& out);
  bool ParseLiteral(std::string_view word, Value value, Value& out);
  bool ParseArray(Value& out, int depth);
  bool ParseObject(Value& out, int depth);

  std::string_view s_;
  std::size_t pos_ = 0;
  std::string error_;
  const bool strict_ = false;
  std::vector<std::string> path_;  // kept only when strict
  std::optional<TextFault> fault_;
};

// Like Error, it keeps only the first failure and always returns false. For a repeated member the
// path is extended with the key itself.
bool Parser::Fault(TextFault::Kind kind, std::size_t at, std::string_view escape, std::string_view key) {
  if (!error_.empty()) return false;
  TextFault fault;
  fault.kind = kind;
  fault.path = Path();
  if (kind == TextFault::Kind::kRepeatedMember) fault.path += (fault.path.empty() ? "" : ".") + std::string(key);
  fault.escape = escape;
  Position(at, fault.line, fault.column);
  const std::string where = fault.path.empty() ? "" : " in \"" + fault.path + "\"";
  switch (kind) {
    case TextFault::Kind::kInvalidUtf8: error_ = "invalid UTF-8" + where + " " + Where(at); break;
    case TextFault::Kind::kUnpairedSurrogate:
      error_ = "unpaired surrogate " + fault.escape + where + " " + Where(at);
      break;
    // This message has no position; line and column are still kept in the fault.
    case TextFault::Kind::kRepeatedMember: error_ = "member \"" + fault.path + "\" given twice"; break;
  }
  fault_ = std::move(fault);
  return false;
}

// Small objects are searched; past a few members the keys go into a set,
// so that a large object is not checked in quadratic time.
bool Parser::RepeatsEarlierKey(const Object& members, std::unordered_set<std::string>& many) {
  // Objects of up to 16 members are searched linearly. When the 17th arrives, the set is filled
  // once with the earlier keys, and from then on each new key is only inserted.
  constexpr std::size_t kSearched = 16;
  const std::string& key = members.back().key;
  if (members.size() <= kSearched) {
    for (std::size_t i = 0; i + 1 < members.size(); ++i)
      if (members[i].key == key) return true;
    return false;
  }
  if (many.empty())
    for (std::size_t i = 0; i + 1 < members.size(); ++i) many.insert(members[i].key);
  return !many.insert(key).second;
}

bool Parser::ParseString(std::string& out) {
  // pos_ is at the opening quote.
  ++pos_;
  // run marks the start of the bytes not yet copied; they are appended in one go at a backslash or
  // the closing quote.
  std::size_t run = pos_;
  while (true) {
    if (pos_ >= s_.size()) return Error("unexpected end of JSON input");
    char c = s_[pos_];
    if (c == '"') {
      out.append(s_.data() + run, pos_ - run);
      ++pos_;
      return true;
    }
    // Raw control bytes, including a literal newline, are not allowed inside a string.
    if (static_cast<unsigned char>(c) < 0x20) return Error(Describe("in string literal"));
    if (c != '\\') {
      // In lenient mode bytes of 0x80 and up are copied as they are; in strict mode each one must
      // start a whole valid UTF-8 sequence.
      if (strict_ && static_cast<unsigned char>(c) >= 0x80) {
        const std::size_t n = utf8::SequenceLength(s_, pos_);
        if (n == 0) return Fault(TextFault::Kind::kInvalidUtf8, pos_);
        pos_ += n;
        continue;
      }
      ++pos_;
      continue;
    }
    // Flushes the pending run before writing the decoded escape.
    out.append(s_.data() + run, pos_ - run);
    ++pos_;
    if (pos_ >= s_.size()) return Error("unexpected end of JSON input");
    char e = s_[pos_++];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto read4 = [&](unsigned& cp) {
          if (pos_ + 4 > s_.size()) return false;
          cp = 0;
          for (int i = 0; i < 4; ++i) {
            int d = utf8::HexDigit(s_[pos_ + i]);
            if (d < 0) return false;
            cp = cp * 16 + static_cast<unsigned>(d);
          }
          pos_ += 4;
          return true;
        };
        // The backslash stands two bytes before pos_, which is already past the 'u';
        // substr(escape, 6) is the escape as typed.
        const std::size_t escape = pos_ - 2;
        unsigned cp = 0;
        if (!read4(cp)) return Error(Describe("in \\u hexadecimal character escape"));
        bool paired = false;
        if (cp >= 0xD800 && cp < 0xDC00 && pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
          std::size_t save = pos_;
          pos_ += 2;
          unsigned low = 0;
          if (read4(low) && low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            paired = true;
          } else {
            pos_ = save;
          }
        }
        // A lone half of either kind is a fault in strict mode and becomes U+FFFD otherwise.
        if (!paired && cp >= 0xD800 && cp < 0xE000) {
          if (strict_) return Fault(TextFault::Kind::kUnpairedSurrogate, escape, s_.substr(escape, 6));
          cp = 0xFFFD;
        }
        utf8::Append(out, cp);
        break;
      }
      // Steps back so the message points at the unknown escape letter.
      default: --pos_; return Error(Describe("in string escape code"));
    }
    run = pos_;
  }
}

bool Parser::ParseNumber(Value& out) {
  std::size_t start = pos_;
  auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
  if (s_[pos_] == '-') ++pos_;
  if (!digit()) return Error(Describe("in numeric literal"));
  // A leading zero ends the integer part, so in "01" the "1" is left over and fails in the caller.
  if (s_[pos_] == '0') {
    ++pos_;
  } else {
    while (digit()) ++pos_;
  }
  if (pos_ < s_.size() && s_[pos_] == '.') {
    ++pos_;
    if (!digit()) return Error(Describe("after decimal point in numeric literal"));
    while (digit()) ++pos_;
  }
  if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
    if (!digit()) return Error(Describe("in exponent of numeric literal"));
    while (digit()) ++pos_;
  }
  // The value keeps its source text; no conversion to a number happens here.
  out = Value::NumberText(std::string(s_.substr(start, pos_ - start)));
  return true;
}

// Stops at the word's end: "trueX" reads as true, and the X fails in the caller.
bool Parser::ParseLiteral(std::string_view word, Value value, Value& out) {
  for (char c : word) {
    if (pos_ >= s_.size()) return Error("unexpected end of JSON input");
    if (s_[pos_] != c) return Error(Describe("in literal"));
    ++pos_;
  }
  out = std::move(value);
  return true;
}

bool Parser::ParseArray(Value& out, int depth) {
  ++pos_;
  Array items;
  if (Eat(']')) {
    out = Value(std::move(items));
    return true;
  }
  while (true) {
    SkipBlanks();
    // The element is added first so it is parsed in place, and so its index is known for the path.
    items.emplace_back();
    // Pushed only in strict mode; on failure the step is not popped, leaving path_ at the failing
    // element.
    if (strict_) path_.push_back("[" + std::to_string(items.size() - 1) + "]");
    if (!ParseValue(items.back(), depth + 1)) return false;
    if (strict_) path_.pop_back();
    if (Eat(',')) continue;
    if (Eat(']')) break;
    return Error(Describe("after array element"));
  }
  out = Value(std::move(items));
  return true;
}

bool Parser::ParseObject(Value& out, int depth) {
  ++pos_;
  Object members;
  if (Eat('}')) {
    out = Value(std::move(members));
    return true;
  }
  // Lives for one object and starts empty for each object, as RepeatsEarlierKey expects.
  std::unordered_set<std::string> keys;  // strict only, for large objects
  while (true) {
    SkipBlanks();
    if (pos_ >= s_.size() || s_[pos_] != '"') return Error(Describe("looking for beginning of object key string"));
    members.emplace_back();
    const std::size_t key_at = pos_;
    if (!ParseString(members.back().key)) return false;
    // The check runs before the value is read, so the fault points at the repeated key's opening
    // quote.
    if (strict_ && RepeatsEarlierKey(members, keys))
      return Fault(TextFault::Kind::kRepeatedMember, key_at, {}, members.back().key);
    if (!Expect(':', "after object key")) return false;
    SkipBlanks();
    if (strict_) path_.push_back(members.back().key);
    if (!ParseValue(members.back().value, depth + 1)) return false;
    if (strict_) path_.pop_back();
    if (Eat(',')) continue;
    if (Eat('}')) break;
    return Error(Describe("after object key:value pair"));
  }
  out = Value(std::move(members));
  return true;
}

bool Parser::ParseValue(Value& out, int depth) {
  // Checked first, before even skipping blanks, so a too-deep value fails however it begins.
  if (depth > kMaxDepth) return Error("exceeded max depth of " + std::to_string(kMaxDepth) + " nested values");
  SkipBlanks();
  if (pos_ >= s_.size()) return Error("unexpected end of JSON input");
  switch (s_[pos_]) {
    case '{': return ParseObject(out, depth);
    case '[': return ParseArray(out, depth);
    case '"': {
      std::string text;
      if (!ParseString(text)) return false;
      out = Value(std::move(text));
      return true;
    }
    case 't': return ParseLiteral("true", Value(true), out);
    case 'f': return ParseLiteral("false", Value(false), out);
    case 'n': return ParseLiteral("null", Value(), out);
    default:
      if (s_[pos_] == '-' || (s_[pos_] >= '0' && s_[pos_] <= '9')) return ParseNumber(out);
      return Error(Describe("looking for beginning of value"));
  }
}

}  // namespace

Result<Value> Parse(std::string_view text, Strictness strictness) { return Parser(text, strictness).Document(); }

// Lenient, with no check after the value, so "1 garbage" reads as 1.
Result<Value> ParseFirst(std::string_view text) {
  Parser p(text);
  Value v;
  if (!p.ParseValue(v, 0)) return Fail(p.error());
  return v;
}

// Uses its own loop for the outer object so that each member value can be skipped and cut out of
// the text. Keys are decoded, and repeated keys are all kept in order. Each raw view points into
// `text`.
Result<std::vector<RawMember>> ParseRawObject(std::string_view text) {
  Parser p(text);
  p.SkipBlanks();
  if (!p.Eat('{')) return Fail(p.Describe("looking for beginning of object"));
  std::vector<RawMember> members;
  if (!p.Eat('}')) {
    while (true) {
      p.SkipBlanks();
      if (p.AtEnd() || text[p.pos()] != '"') {
        // Describe only builds the message; Error records it so that error() returns it.
        p.Error(p.Describe("looking for beginning of object key string"));
        return Fail(p.error());
      }
      RawMember m;
      if (!p.ParseString(m.key)) return Fail(p.error());
      if (!p.Expect(':', "after object key")) return Fail(p.error());
      p.SkipBlanks();
      std::size_t start = p.pos();
      // Depth 1, as for a member one level down, keeps the nesting limit the same as in Parse.
      if (!p.SkipValue(1)) return Fail(p.error());
      // The leading blanks were skipped first and the value ends right after its last byte, so raw
      // has no blanks on either side.
      m.raw = text.substr(start, p.pos() - start);
      members.push_back(std::move(m));
      if (p.Eat(',')) continue;
      if (p.Eat('}')) break;
      return Fail(p.Describe("after object key:value pair"));
    }
  }
  p.SkipBlanks();
  if (!p.AtEnd()) return Fail(p.Describe("after top-level value"));
  return members;
}

// Same as ParseRawObject but for an array; each view is the element's exact text, without blanks.
Result<std::vector<std::string_view>> ParseRawArray(std::string_view text) {
  Parser p(text);
  p.SkipBlanks();
  if (!p.Eat('[')) return Fail(p.Describe("looking for beginning of array"));
  std::vector<std::string_view> items;
  if (!p.Eat(']')) {
    while (true) {
      p.SkipBlanks();
      std::size_t start = p.pos();
      if (!p.SkipValue(1)) return Fail(p.error());
      items.push_back(text.substr(start, p.pos() - start));
      if (p.Eat(',')) continue;
      if (p.Eat(']')) break;
      return Fail(p.Describe("after array element"));
    }
  }
  p.SkipBlanks();
  if (!p.AtEnd()) return Fail(p.Describe("after top-level value"));
  return items;
}

}  // namespace pn::json
