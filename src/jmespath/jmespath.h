#pragma once
// JMESPath queries over JSON values: compile once, search many documents.
//
//   PN_TRY(auto expr, jmespath::Compile("people[?age > `20`].name"));
//   PN_TRY(json::Value names, expr.Search(doc));
//
// Failures are Errors carrying a QueryError detail that names their kind.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::jmespath {

enum class ErrorKind {
  Syntax,           // the query text is malformed
  InvalidType,      // a function got an argument of the wrong type
  InvalidValue,     // a value is out of range (a zero slice step, a number too large)
  InvalidArity,     // a function got the wrong number of arguments
  UnknownFunction,  // no function of that name
};

// "syntax", "invalid-type", "invalid-value", "invalid-arity", "unknown-function".
std::string_view ErrorKindName(ErrorKind kind);

struct QueryError : ErrorDetail {
  QueryError(ErrorKind k, std::size_t p) : kind(k), position(p) {}
  ErrorKind kind;
  std::size_t position;  // offset in the query text (syntax errors), else 0
};

struct Node;

// A compiled query. Cheap to copy; safe to share between threads.
class Expression {
 public:
  explicit Expression(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
  Result<json::Value> Search(const json::Value& data) const;

 private:
  std::shared_ptr<const Node> root_;
};

Result<Expression> Compile(std::string_view expression);

// Compiles and evaluates in one step.
Result<json::Value> Search(std::string_view expression, const json::Value& data);

}  // namespace pn::jmespath
