/*
 * Splits query text into tokens for the parser. A Lexer holds the text and a cursor, skips blanks,
 * and dispatches on each token's first character to scanners for identifiers, numbers, operators,
 * quoted identifiers, raw strings and JSON literals; each scanner moves the cursor past what it
 * reads. Every token records its start offset and source slice for error messages, and a
 * successful run always ends with an End token at the text's length. The first malformed token
 * stops the run with a syntax error.
 */
#include "jmespath/lexer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/json/parse.h"
#include "jmespath/errors.h"

namespace pn::jmespath {
namespace {

// Indices and slice bounds are kept within ±2^62: every array is far shorter,
// so clamping changes no result, and index arithmetic cannot overflow.
constexpr std::int64_t kNumberLimit = std::int64_t{1} << 62;

// Identifiers are ASCII only: they start with a letter or underscore, and digits are allowed after
// the first character.
bool IsIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || IsDigit(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// position is the start offset, and source is the slice from start up to, but not including, end.
Token MakeToken(Tok type, std::string_view text, std::size_t start, std::size_t end) {
  Token t;
  t.type = type;
  t.position = start;
  t.source = text.substr(start, end - start);
  return t;
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  Result<std::vector<Token>> Run() {
    std::vector<Token> out;
    while (true) {
      while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
      if (pos_ >= s_.size()) break;
      PN_TRY(Token token, Next());
      out.push_back(std::move(token));
    }
    // The End token has an empty source at the text's length, so the list is never empty and the
    // parser can always look one token ahead.
    out.push_back(MakeToken(Tok::End, s_, s_.size(), s_.size()));
    return out;
  }

 private:
  Token Simple(Tok type, std::size_t length) {
    Token t = MakeToken(type, s_, pos_, pos_ + length);
    pos_ += length;
    return t;
  }

  // One token of two characters when the second is `second`, else of one.
  Token OneOrTwo(char second, Tok two, Tok one) {
    // For example, "||" gives Or and a single "|" gives Pipe.
    if (Peek(1) == second) return Simple(two, 2);
    return Simple(one, 1);
  }

  // Returns '\0' past the end of the text, so lookahead needs no separate bounds check.
  char Peek(std::size_t ahead) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }

  Result<Token> Next() {
    char c = s_[pos_];
    if (IsIdentifierStart(c)) return Identifier();
    // A '-' always starts a number here; a '-' with no digits after it is rejected inside Number.
    if (IsDigit(c) || c == '-') return Number();
    switch (c) {
      case '.': return Simple(Tok::Dot, 1);
      case '*': return Simple(Tok::Star, 1);
      case ']': return Simple(Tok::RBracket, 1);
      case '{': return Simple(Tok::LBrace, 1);
      case '}': return Simple(Tok::RBrace, 1);
      case '(': return Simple(Tok::LParen, 1);
      case ')': return Simple(Tok::RParen, 1);
      case ',': return Simple(Tok::Comma, 1);
      case ':': return Simple(Tok::Colon, 1);
      case '@': return Simple(Tok::Current, 1);
      case '[':
        // "[]" and "[?" are each read as one token before the plain '[' case is tried.
        if (Peek(1) == ']') return Simple(Tok::Flatten, 2);
        if (Peek(1) == '?') return Simple(Tok::Filter, 2);
        return Simple(Tok::LBracket, 1);
      case '|': return OneOrTwo('|', Tok::Or, Tok::Pipe);
      case '&': return OneOrTwo('&', Tok::And, Tok::Expref);
      case '!': return OneOrTwo('=', Tok::Ne, Tok::Not);
      case '<': return OneOrTwo('=', Tok::Le, Tok::Lt);
      case '>': return OneOrTwo('=', Tok::Ge, Tok::Gt);
      case '=':
        if (Peek(1) == '=') return Simple(Tok::Eq, 2);
        return SyntaxFail("\"=\" is not an operator; use \"==\" to compare", pos_);
      case '"': return QuotedIdentifier();
      case '\'': return RawString();
      case '`': return JsonLiteral();
      default: return SyntaxFail("unexpected character " + Quote(c), pos_);
    }
  }

  static std::string Quote(char c) {
    auto u = static_cast<unsigned char>(c);
    // Control and non-ASCII bytes are shown in hex, such as 0x09 for a tab; other characters are
    // shown between double quotes.
    if (u < 0x20 || u >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", u);
      return buf;
    }
    return std::string("\"") + c + "\"";
  }

  Result<Token> Identifier() {
    std::size_t start = pos_;
    while (pos_ < s_.size() && IsIdentifierChar(s_[pos_])) ++pos_;
    Token t = MakeToken(Tok::UnquotedIdentifier, s_, start, pos_);
    t.name = t.source;
    return t;
  }

  Result<Token> Number() {
    std::size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    std::size_t digits = pos_;
    while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
    if (pos_ == digits) return SyntaxFail("\"-\" must be followed by digits", start);
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, n);
    // A value too large for int64 saturates to ±2^62 in the direction of its sign, and the clamp
    // also limits values that fit. For example, "-99999999999999999999" becomes -2^62.
    if (ec == std::errc::result_out_of_range) n = s_[start] == '-' ? -kNumberLimit : kNumberLimit;
    n = std::clamp(n, -kNumberLimit, kNumberLimit);
    Token t = MakeToken(Tok::Number, s_, start, pos_);
    t.number = n;
    return t;
  }

  // Finds the closing `quote`, skipping characters escaped with a backslash.
  Result<std::size_t> ClosingQuote(char quote, std::string_view what) {
    // A backslash skips the character after it, so an escaped quote never closes the token. When
    // no closing quote is found, the error points at the opening quote.
    for (std::size_t i = pos_ + 1; i < s_.size(); ++i) {
      if (s_[i] == '\\') {
        ++i;
      } else if (s_[i] == quote) {
        return i;
      }
    }
    return SyntaxFail("unterminated " + std::string(what), pos_);
  }

  // The text between quotes with "\<quote>" turned into the quote. Other
  // backslash pairs stay as they are, and were skipped as pairs when looking
  // for the closing quote.
  std::string Unescape(std::size_t from, std::size_t to, char quote) const {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
      // Only a backslash before the quote character is dropped. With quote '\'', the text a\'b
      // gives a'b, while \n keeps both characters. A backslash at the very end is copied as it is.
      if (s_[i] == '\\' && i + 1 < to) {
        if (s_[i + 1] != quote) out += s_[i];
        ++i;
      }
      out += s_[i];
    }
    return out;
  }

  Result<Token> QuotedIdentifier() {
    std::size_t start = pos_;
    PN_TRY(std::size_t end, ClosingQuote('"', "quoted identifier"));
    pos_ = end + 1;
    // The whole token, quotes included, is parsed as JSON, so JSON string escapes apply, and the
    // result must be a string.
    auto parsed = json::Parse(s_.substr(start, pos_ - start));
    if (!parsed || !parsed->is_string()) return SyntaxFail("invalid quoted identifier", start);
    Token t = MakeToken(Tok::QuotedIdentifier, s_, start, pos_);
    t.name = parsed->text();
    return t;
  }

  // 'text': only \' is an escape; every other character stands for itself.
  Result<Token> RawString() {
    std::size_t start = pos_;
    PN_TRY(std::size_t end, ClosingQuote('\'', "raw string"));
    std::string text = Unescape(start + 1, end, '\'');
    pos_ = end + 1;
    Token t = MakeToken(Tok::Literal, s_, start, pos_);
    // The unescaped text always becomes a string literal, with no JSON parsing.
    t.value = std::make_shared<const json::Value>(std::move(text));
    return t;
  }

  // `json`: \` stands for a backtick; the rest is JSON text.
  Result<Token> JsonLiteral() {
    std::size_t start = pos_;
    PN_TRY(std::size_t end, ClosingQuote('`', "JSON literal"));
    std::string json = Unescape(start + 1, end, '`');
    pos_ = end + 1;
    auto parsed = json::Parse(json);
    // A JSON parse failure is reported at the opening backtick, using the parser's own message.
    if (!parsed) return SyntaxFail("invalid JSON literal: " + parsed.error().message(), start);
    Token t = MakeToken(Tok::Literal, s_, start, pos_);
    t.value = std::make_shared<const json::Value>(std::move(*parsed));
    return t;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string Describe(const Token& token) {
  if (token.type == Tok::End) return "end of query";
  // Shows at most 40 characters of the token's source and adds "..." when the token is longer.
  std::string_view text = token.source.substr(0, 40);
  return "\"" + std::string(text) + (token.source.size() > 40 ? "...\"" : "\"");
}

Result<std::vector<Token>> Tokenize(std::string_view text) { return Lexer(text).Run(); }

}  // namespace pn::jmespath
