/*
 * Provides the public entry points. Compile parses query text into a tree and wraps its root in an
 * Expression that shares ownership of it. Expression::Search evaluates that tree against a
 * document, while the free Search function compiles and evaluates in one call, parsing again each
 * time. ErrorKindName maps each error kind to its text name.
 */
#include "jmespath/jmespath.h"

#include "jmespath/interpreter.h"
#include "jmespath/parser.h"

namespace pn::jmespath {

std::string_view ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Syntax: return "syntax";
    case ErrorKind::InvalidType: return "invalid-type";
    case ErrorKind::InvalidValue: return "invalid-value";
    case ErrorKind::InvalidArity: return "invalid-arity";
    case ErrorKind::UnknownFunction: return "unknown-function";
  }
  return "syntax";
}

Result<json::Value> Expression::Search(const json::Value& data) const { return Evaluate(*root_, data); }

Result<Expression> Compile(std::string_view expression) {
  PN_TRY(std::unique_ptr<Node> root, Parse(expression));
  return Expression(std::shared_ptr<const Node>(std::move(root)));
}

Result<json::Value> Search(std::string_view expression, const json::Value& data) {
  PN_TRY(Expression compiled, Compile(expression));
  return compiled.Search(data);
}

}  // namespace pn::jmespath
