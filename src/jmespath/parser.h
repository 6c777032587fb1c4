#pragma once
// Pratt parser from tokens to the syntax tree.
#include <memory>
#include <string_view>

#include "base/error.h"
#include "jmespath/ast.h"

namespace pn::jmespath {

// Queries nested deeper than this are refused, so that neither parsing nor
// evaluation can exhaust the stack.
inline constexpr int kMaxDepth = 400;

Result<std::unique_ptr<Node>> Parse(std::string_view text);

}  // namespace pn::jmespath
