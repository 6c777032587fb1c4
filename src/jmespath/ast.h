#pragma once
// The syntax tree of a compiled query.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.h"

namespace pn::jmespath {

struct Function;

enum class NodeType {
  Current,          // @
  Field,            // name
  Literal,          // value
  Index,            // [index] applied to the current value
  Slice,            // [start:stop:step] applied to the current value
  Subexpression,    // children: left, right (right applied to left's result)
  Projection,       // children: left, right (right applied to each element of left's array)
  ValueProjection,  // children: left, right (right applied to each value of left's object)
  Flatten,          // children: left (one level of nested arrays merged)
  Filter,           // children: left, right, condition
  MultiSelectList,  // children: the elements
  MultiSelectHash,  // children: the values, keys: their names
  Or,               // children: left, right
  And,              // children: left, right
  Not,              // children: operand
  Comparator,       // children: left, right; op
  Pipe,             // children: left, right (a projection stops here)
  FunctionCall,     // children: arguments; function
  ExpressionRef,    // children: the referenced expression
};

enum class Comparison { Eq, Ne, Lt, Le, Gt, Ge };

struct Node {
  NodeType type = NodeType::Current;
  std::vector<std::unique_ptr<Node>> children;
  std::string name;                               // Field
  json::Value value;                              // Literal
  std::int64_t index = 0;                         // Index
  std::optional<std::int64_t> start, stop, step;  // Slice
  Comparison op = Comparison::Eq;                 // Comparator
  std::vector<std::string> keys;                  // MultiSelectHash
  const Function* function = nullptr;             // FunctionCall
  int depth = 1;                                  // levels of nodes below and including this one

  const Node& child(std::size_t i) const { return *children[i]; }
};

}  // namespace pn::jmespath
