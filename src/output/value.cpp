/*
 * Builds the value trees the printers read. Each factory takes a declared type from Type::Of and
 * fills the one payload its kind uses. Lists, arrays, map values, record fields, reference targets
 * and dynamic content all sit in items_, and map keys sit in keys_ in the same order. JSON enters
 * through FromJson, which wraps every node, nested ones included, in a Dynamic value; numbers
 * become 64-bit floats that keep their source text. Unwrap removes dynamic layers and one
 * reference.
 */
#include "output/value.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace pn::output {
namespace {

// Unwrap returns a reference to this object when a target is missing, so it needs static storage.
const Value kAbsent;

// Map entries in byte order of their keys; of equal keys the last one wins,
// as when JSON is decoded into a map.
std::vector<std::pair<std::string, Value>> SortedUnique(std::vector<std::pair<std::string, Value>> entries) {
  // The sort is stable, so equal keys keep their input order and the loop below lets the last one
  // replace the earlier ones. For example, ("b",1),("a",2),("b",3) sorts to
  // ("a",2),("b",1),("b",3) and comes out as ("a",2),("b",3).
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::string, Value>> out;
  for (auto& entry : entries) {
    if (!out.empty() && out.back().first == entry.first)
      out.back() = std::move(entry);
    else
      out.push_back(std::move(entry));
  }
  return out;
}

Value FromJsonContent(const json::Value& data) {
  switch (data.kind()) {
    case json::Kind::Null: return Value();
    case json::Kind::Bool: return Value::Bool(data.as_bool());
    case json::Kind::String: return Value::Text(data.text());
    case json::Kind::Number: break;
    case json::Kind::Array: {
      std::vector<Value> items;
      items.reserve(data.items().size());
      for (const auto& item : data.items()) items.push_back(Value::FromJson(item));
      return Value::List(Type::Of(Kind::Dynamic), std::move(items));
    }
    case json::Kind::Object: {
      std::vector<std::pair<std::string, Value>> entries;
      entries.reserve(data.members().size());
      for (const auto& m : data.members()) entries.emplace_back(m.key, Value::FromJson(m.value));
      return Value::Map(Type::Of(Kind::Dynamic), std::move(entries));
    }
  }
  return Value();  // numbers are built by FromJson, which keeps their text
}

}  // namespace

// With an element type, each call allocates a new Type. Callers that compare types by pointer only
// find element-less types equal.
TypeRef Type::Of(Kind kind, TypeRef element) {
  if (element) {
    auto type = std::make_shared<Type>();
    type->kind = kind;
    type->element = std::move(element);
    return type;
  }
  // Element-less types are shared: one per kind.
  static const auto shared = [] {
    // One slot per enumerator, from 0 to the value of Dynamic, so this relies on Dynamic being the
    // last Kind.
    std::array<TypeRef, static_cast<std::size_t>(Kind::Dynamic) + 1> types;
    for (std::size_t i = 0; i < types.size(); ++i) {
      auto type = std::make_shared<Type>();
      type->kind = static_cast<Kind>(i);
      types[i] = std::move(type);
    }
    return types;
  }();
  return shared[static_cast<std::size_t>(kind)];
}

Value Value::Bool(bool b) {
  Value v;
  v.type_ = Type::Of(Kind::Bool);
  v.bool_ = b;
  return v;
}

Value Value::Int64(std::int64_t i) {
  Value v;
  v.type_ = Type::Of(Kind::Int64);
  v.int_ = i;
  return v;
}

Value Value::OtherInt(std::string decimal) {
  Value v;
  v.type_ = Type::Of(Kind::OtherInt);
  v.text_ = std::move(decimal);
  return v;
}

Value Value::Float32(float f) {
  Value v;
  v.type_ = Type::Of(Kind::Float32);
  v.float_ = f;
  return v;
}

Value Value::Float64(double d) {
  Value v;
  v.type_ = Type::Of(Kind::Float64);
  v.float_ = d;
  return v;
}

Value Value::Text(std::string s) {
  Value v;
  v.type_ = Type::Of(Kind::Text);
  v.text_ = std::move(s);
  return v;
}

Value Value::List(TypeRef element, std::vector<Value> items) {
  Value v;
  v.type_ = Type::Of(Kind::List, std::move(element));
  v.items_ = std::move(items);
  return v;
}

Value Value::Array(TypeRef element, std::vector<Value> items) {
  Value v = List(std::move(element), std::move(items));
  // The element was moved into List, so it is read back from the list's type.
  v.type_ = Type::Of(Kind::Array, v.type_->element);
  return v;
}

Value Value::Map(TypeRef value_type, std::vector<std::pair<std::string, Value>> entries) {
  Value v;
  v.type_ = Type::Of(Kind::Map, std::move(value_type));
  for (auto& [key, value] : SortedUnique(std::move(entries))) {
    v.keys_.push_back(std::move(key));
    v.items_.push_back(std::move(value));
  }
  return v;
}

Value Value::Record(TypeRef type, std::vector<Value> fields) {
  Value v;
  v.type_ = std::move(type);
  v.items_ = std::move(fields);
  // Pads missing fields with absent values or drops extra ones, so items_ always matches the
  // declared field count.
  v.items_.resize(v.type_->fields.size());
  return v;
}

Value Value::Reference(TypeRef target_type, std::optional<Value> target) {
  Value v;
  v.type_ = Type::Of(Kind::Reference, std::move(target_type));
  // With nullopt, items_ stays empty and target() reports nullptr.
  if (target) v.items_.push_back(std::move(*target));
  return v;
}

Value Value::Dynamic(Value content) {
  Value v;
  v.type_ = Type::Of(Kind::Dynamic);
  v.items_.push_back(std::move(content));
  return v;
}

Value Value::FromJson(const json::Value& data) {
  if (!data.is_number()) return Dynamic(FromJsonContent(data));
  double d = 0;
  if (auto parsed = data.to_double()) {
    d = *parsed;
  } else {  // out of range for a double: the text starts with its sign
    // For example, text "-1e999" gives negative infinity, while number_text_ still keeps "-1e999"
    // exactly.
    d = (!data.text().empty() && data.text()[0] == '-') ? -std::numeric_limits<double>::infinity()
                                                        : std::numeric_limits<double>::infinity();
  }
  Value number = Float64(d);
  number.number_text_ = data.text();
  return Dynamic(std::move(number));
}

const Value& Unwrap(const Value& value) {
  const Value* v = &value;
  // Any depth of Dynamic nesting is removed, but only one Reference after it.
  // Dynamic(Reference(Dynamic(x))) yields Dynamic(x), not x.
  while (v->kind() == Kind::Dynamic) {
    v = v->target();
    if (!v) return kAbsent;
  }
  if (v->kind() == Kind::Reference) {
    v = v->target();
    if (!v) return kAbsent;
  }
  return *v;
}

}  // namespace pn::output
