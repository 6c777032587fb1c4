#pragma once
// Evaluates a syntax tree against a JSON value.
#include "base/error.h"
#include "base/json/value.h"
#include "jmespath/ast.h"

namespace pn::jmespath {

Result<json::Value> Evaluate(const Node& node, const json::Value& current);

}  // namespace pn::jmespath
