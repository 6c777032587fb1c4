#pragma once
// Splits a query text into tokens.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::jmespath {

enum class Tok {
  End,
  UnquotedIdentifier,
  QuotedIdentifier,
  Number,
  Literal,  // `json` or 'raw text'
  Dot,
  Star,
  Flatten,  // []
  Filter,   // [?
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  LParen,
  RParen,
  Comma,
  Colon,
  Pipe,
  Or,
  And,
  Not,
  Expref,   // &
  Current,  // @
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
};

struct Token {
  Tok type = Tok::End;
  std::size_t position = 0;
  std::string_view source;                   // the token's text in the query
  std::string name;                          // identifiers: the name, unquoted
  std::shared_ptr<const json::Value> value;  // literals
  std::int64_t number = 0;                   // numbers
};

// Printable name of a token for messages, e.g. "\"]\"" or "end of query".
std::string Describe(const Token& token);

// All tokens of `text`, ending with one Tok::End.
Result<std::vector<Token>> Tokenize(std::string_view text);

}  // namespace pn::jmespath
