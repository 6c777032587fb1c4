#pragma once
// The query language's view of JSON values: types, truth, equality, order.
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::jmespath {

// "number", "string", "boolean", "array", "object" or "null".
std::string_view TypeName(const json::Value& v);

// False for false, null, "", [] and {}; true for everything else, numbers included.
bool IsTruthy(const json::Value& v);

// Deep equality: numbers by value, objects regardless of member order.
bool Equal(const json::Value& a, const json::Value& b);

// The value of a number (the nearest double; ±infinity beyond the range).
double NumberOf(const json::Value& v);

// Orders two numbers, exactly when both are integers: <0, 0 or >0.
int CompareNumbers(const json::Value& a, const json::Value& b);

// Orders two values of the same type, numbers or strings (by code point).
int CompareSortable(const json::Value& a, const json::Value& b);

// The members an object effectively has: for a repeated name the last value
// wins (as in lookups), at the place where the name first appeared.
std::vector<const json::Member*> Members(const json::Value& object);

// A computed number; an error when it has no JSON form (infinite or NaN).
Result<json::Value> MakeNumber(double v);

}  // namespace pn::jmespath
