#pragma once
// Construction of query errors with their kind attached.
#include <expected>
#include <string>

#include "jmespath/jmespath.h"

namespace pn::jmespath {

inline std::unexpected<Error> QueryFail(ErrorKind kind, std::string message, std::size_t position = 0) {
  return std::unexpected<Error>(Error::With(std::move(message), QueryError(kind, position)));
}

// A syntax error; `position` is a 0-based offset, shown to people as a 1-based column.
inline std::unexpected<Error> SyntaxFail(const std::string& message, std::size_t position) {
  return QueryFail(ErrorKind::Syntax, "syntax error at column " + std::to_string(position + 1) + ": " + message,
                   position);
}

}  // namespace pn::jmespath
