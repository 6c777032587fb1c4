#pragma once
// The built-in functions: their signatures and implementations.
#include <functional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"
#include "jmespath/ast.h"

namespace pn::jmespath {

// Types a parameter accepts, combined as flags.
enum ArgType : unsigned {
  kNumber = 1u << 0,
  kString = 1u << 1,
  kBoolean = 1u << 2,
  kArray = 1u << 3,
  kObject = 1u << 4,
  kNull = 1u << 5,
  kExpref = 1u << 6,
  kArrayNumber = 1u << 7,  // an array of numbers only
  kArrayString = 1u << 8,  // an array of strings only
  kAny = kNumber | kString | kBoolean | kArray | kObject | kNull,
};

// One evaluated argument: a value, or an expression reference (&expr).
struct Arg {
  json::Value value;
  const Node* expref = nullptr;
};

// Evaluates an expression reference against a value.
using Evaluator = std::function<Result<json::Value>(const Node&, const json::Value&)>;

struct Function {
  std::string_view name;
  std::vector<unsigned> params;  // accepted types of each parameter
  bool variadic = false;         // the last parameter repeats any number of times
  Result<json::Value> (*impl)(const std::vector<Arg>& args, const Evaluator& eval) = nullptr;
};

// The function of that name, or nullptr.
const Function* FindFunction(std::string_view name);

// An invalid-arity error unless `count` arguments suit the function.
Status CheckArity(const Function& f, std::size_t count);

// Checks the argument types and runs the function.
Result<json::Value> Call(const Function& f, const std::vector<Arg>& args, const Evaluator& eval);

}  // namespace pn::jmespath
