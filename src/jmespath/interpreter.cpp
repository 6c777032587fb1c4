/*
 * Evaluates a syntax tree recursively against a JSON value. Evaluate dispatches on the node type,
 * and the helpers below handle indexing, slicing, comparisons, projections, flattening,
 * multi-selects and function calls, each calling Evaluate again on child nodes. An error from any
 * child stops the whole evaluation through PN_TRY. Most kind mismatches, such as indexing a
 * non-array, give null instead of an error.
 */
#include "jmespath/interpreter.h"

#include "jmespath/errors.h"
#include "jmespath/functions.h"
#include "jmespath/values.h"

namespace pn::jmespath {
namespace {

using json::Value;

// A negative index counts from the end: -1 on [a,b,c] becomes 2 and gives c. An index still out of
// range gives null.
Value IndexOf(const Node& node, const Value& current) {
  if (!current.is_array()) return Value();
  auto size = static_cast<std::int64_t>(current.items().size());
  std::int64_t i = node.index < 0 ? node.index + size : node.index;
  if (i < 0 || i >= size) return Value();
  return current.items()[static_cast<std::size_t>(i)];
}

// Python-style slicing; bounds are already limited to ±2^62 by the lexer.
Value SliceOf(const Node& node, const Value& current) {
  if (!current.is_array()) return Value();
  const json::Array& items = current.items();
  auto size = static_cast<std::int64_t>(items.size());
  std::int64_t step = node.step.value_or(1);
  // Adds size to negative bounds, then clamps them. For a positive step the range is [0,size]; for
  // a negative step it is [-1,size-1], so a descending walk can reach index 0 and stop before -1.
  auto bound = [&](std::optional<std::int64_t> v, std::int64_t fallback) {
    if (!v) return fallback;
    std::int64_t b = *v < 0 ? *v + size : *v;
    if (b < 0) return step < 0 ? std::int64_t{-1} : std::int64_t{0};
    if (b >= size) return step < 0 ? size - 1 : size;
    return b;
  };
  // The defaults run forward over the whole array, or backward from its last element. On
  // [a,b,c,d,e], [::-2] has start 4 and stop -1 and yields e,c,a, while [1:-1] has start 1 and
  // stop 4 and yields b,c,d.
  std::int64_t start = bound(node.start, step < 0 ? size - 1 : 0);
  std::int64_t stop = bound(node.stop, step < 0 ? -1 : size);
  json::Array out;
  // The stop test follows the direction of step: it is exclusive going forward and exclusive going
  // backward.
  for (std::int64_t i = start; step > 0 ? i < stop : i > stop; i += step)
    out.push_back(items[static_cast<std::size_t>(i)]);
  return Value(std::move(out));
}

Result<Value> Compare(const Node& node, const Value& current) {
  // Both sides are evaluated before the operator is looked at, so an error in either side stops
  // the comparison.
  PN_TRY(Value left, Evaluate(node.child(0), current));
  PN_TRY(Value right, Evaluate(node.child(1), current));
  switch (node.op) {
    case Comparison::Eq: return Value(Equal(left, right));
    case Comparison::Ne: return Value(!Equal(left, right));
    default: break;
  }
  // Only numbers have an order; any other pair compares as null.
  if (!left.is_number() || !right.is_number()) return Value();
  // Only a pair of numbers reaches this point, so "a" < "b" gives null, not false.
  int c = CompareNumbers(left, right);
  switch (node.op) {
    case Comparison::Lt: return Value(c < 0);
    case Comparison::Le: return Value(c <= 0);
    case Comparison::Gt: return Value(c > 0);
    default: return Value(c >= 0);
  }
}

// Applies the right-hand side to each element, dropping null results.
Result<Value> Project(const Node& rhs, const json::Array& elements) {
  // Null results are dropped, so [{"a":1},{}] projected with a gives [1].
  json::Array out;
  for (const Value& e : elements) {
    PN_TRY(Value v, Evaluate(rhs, e));
    if (!v.is_null()) out.push_back(std::move(v));
  }
  return Value(std::move(out));
}

Result<Value> ListProjection(const Node& node, const Value& current) {
  PN_TRY(Value base, Evaluate(node.child(0), current));
  // A base that is not an array gives null, not an empty list.
  if (!base.is_array()) return Value();
  return Project(node.child(1), base.items());
}

Result<Value> ValueProjection(const Node& node, const Value& current) {
  PN_TRY(Value base, Evaluate(node.child(0), current));
  if (!base.is_object()) return Value();
  json::Array values;
  // The values are projected in the order Members returns them.
  for (const json::Member* m : Members(base)) values.push_back(m->value);
  return Project(node.child(1), values);
}

Result<Value> FilterProjection(const Node& node, const Value& current) {
  PN_TRY(Value base, Evaluate(node.child(0), current));
  if (!base.is_array()) return Value();
  json::Array kept;
  for (const Value& e : base.items()) {
    // The condition is the third child and is evaluated against each element. Truthy elements are
    // kept, and then the right side is projected over them.
    PN_TRY(Value keep, Evaluate(node.child(2), e));
    if (IsTruthy(keep)) kept.push_back(e);
  }
  return Project(node.child(1), kept);
}

Result<Value> Flatten(const Node& node, const Value& current) {
  PN_TRY(Value base, Evaluate(node.child(0), current));
  if (!base.is_array()) return Value();
  json::Array out;
  // Merges one level only: [[1,[2]],3] gives [1,[2],3]. The elements are moved out of base, the
  // local copy just evaluated.
  for (Value& e : base.items()) {
    if (e.is_array()) {
      for (Value& inner : e.items()) out.push_back(std::move(inner));
    } else {
      out.push_back(std::move(e));
    }
  }
  return Value(std::move(out));
}

Result<Value> MultiSelectList(const Node& node, const Value& current) {
  // A null input gives null instead of a list of nulls. For any other input every child result,
  // null included, is kept.
  if (current.is_null()) return Value();
  json::Array out;
  for (const auto& child : node.children) {
    PN_TRY(Value v, Evaluate(*child, current));
    out.push_back(std::move(v));
  }
  return Value(std::move(out));
}

Result<Value> MultiSelectHash(const Node& node, const Value& current) {
  if (current.is_null()) return Value();
  Value out = Value::EmptyObject();
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    PN_TRY(Value v, Evaluate(node.child(i), current));
    // Child i is stored under keys[i], so the two lists must have the same length.
    out.set(node.keys[i], std::move(v));
  }
  return out;
}

Result<Value> CallFunction(const Node& node, const Value& current) {
  std::vector<Arg> args;
  for (const auto& child : node.children) {
    // Expression-reference children are not evaluated here. Their inner node is passed on so the
    // function can evaluate it for each element through Evaluate.
    if (child->type == NodeType::ExpressionRef) {
      args.push_back(Arg{.value = Value(), .expref = &child->child(0)});
      continue;
    }
    PN_TRY(Value v, Evaluate(*child, current));
    args.push_back(Arg{.value = std::move(v), .expref = nullptr});
  }
  return Call(*node.function, args, Evaluate);
}

}  // namespace

// Or and And return one of their operand values, not a boolean, and evaluate the right side only
// when the left does not decide the result. Subexpression and Pipe both apply the right child to
// the left child's result.
Result<Value> Evaluate(const Node& node, const Value& current) {
  switch (node.type) {
    case NodeType::Current: return current;
    case NodeType::Field: {
      const Value* v = current.find(node.name);
      return v ? *v : Value();
    }
    case NodeType::Literal: return node.value;
    case NodeType::Index: return IndexOf(node, current);
    case NodeType::Slice: return SliceOf(node, current);
    case NodeType::Subexpression:
    case NodeType::Pipe: {
      PN_TRY(Value left, Evaluate(node.child(0), current));
      return Evaluate(node.child(1), left);
    }
    case NodeType::Projection: return ListProjection(node, current);
    case NodeType::ValueProjection: return ValueProjection(node, current);
    case NodeType::Flatten: return Flatten(node, current);
    case NodeType::Filter: return FilterProjection(node, current);
    case NodeType::MultiSelectList: return MultiSelectList(node, current);
    case NodeType::MultiSelectHash: return MultiSelectHash(node, current);
    case NodeType::Or: {
      PN_TRY(Value left, Evaluate(node.child(0), current));
      if (IsTruthy(left)) return left;
      return Evaluate(node.child(1), current);
    }
    case NodeType::And: {
      PN_TRY(Value left, Evaluate(node.child(0), current));
      if (!IsTruthy(left)) return left;
      return Evaluate(node.child(1), current);
    }
    case NodeType::Not: {
      PN_TRY(Value operand, Evaluate(node.child(0), current));
      return Value(!IsTruthy(operand));
    }
    case NodeType::Comparator: return Compare(node, current);
    case NodeType::FunctionCall: return CallFunction(node, current);
    case NodeType::ExpressionRef:
      // CallFunction handles expression-reference arguments without evaluating them, so an
      // expression reference is evaluated only when it appears somewhere other than a function
      // argument, which is an error.
      return QueryFail(ErrorKind::InvalidType, "invalid type: an expression (&...) can only be a function argument");
  }
  return Value();
}

}  // namespace pn::jmespath
