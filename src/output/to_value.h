/*
 * TypeOf and ToValue test a C++ type against the same chain of cases in the same order, so each
 * Value that ToValue builds carries the TypeRef its type maps to. Scalars map to their kinds, and
 * vectors become lists of their element type. Optionals become references, except optional
 * vectors, which become plain lists. Any other type must satisfy pushservicev1::Described and
 * becomes a record whose fields come from ForEachField.
 */
#pragma once
// ToValue: any described record (push/fields.h), list, optional or scalar
// as a printable Value. Optional fields become references, list fields
// declared lists (an absent list is an empty one), JSON payloads dynamic
// values.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/json/value.h"
#include "output/value.h"
#include "push/fields.h"

namespace pn::output {

// These are declared ahead so that RecordType and the container cases can recurse into either
// template.
template <class T>
TypeRef TypeOf();
template <class T>
Value ToValue(const T& v);

namespace detail {

template <class T>
inline constexpr bool kIsOptional = pushservicev1::kIsOptional<T>;
template <class T>
inline constexpr bool kIsVector = pushservicev1::kIsVector<T>;

// Both this and ToValue walk ForEachField in the same order, so a record's items()[i] lines up
// with fields[i], and the table code relies on that.
template <class R>
TypeRef RecordType() {
  auto type = std::make_shared<Type>();
  type->kind = Kind::Record;
  type->name = std::string(R::kTypeName);
  pushservicev1::ForEachField<R>([&](const auto& field) {
    using M = typename std::remove_cvref_t<decltype(field)>::Member;
    type->fields.push_back(FieldType{std::string(field.name), std::string(field.key), TypeOf<M>(),
                                     field.presence == pushservicev1::Presence::Omit});
  });
  return type;
}

}  // namespace detail

// The declared type of T, built once per type.
template <class T>
TypeRef TypeOf() {
  // A function-local static is built on the first call for each T, with initialisation the
  // language makes thread-safe; every later call shares the same TypeRef.
  static const TypeRef type = [] {
    if constexpr (std::is_same_v<T, bool>) {
      return Type::Of(Kind::Bool);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      return Type::Of(Kind::Int64);
    } else if constexpr (std::is_integral_v<T>) {
      return Type::Of(Kind::OtherInt);
    } else if constexpr (std::is_same_v<T, float>) {
      return Type::Of(Kind::Float32);
    } else if constexpr (std::is_floating_point_v<T>) {
      return Type::Of(Kind::Float64);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return Type::Of(Kind::Text);
    } else if constexpr (std::is_same_v<T, json::Value> || std::is_same_v<T, std::optional<json::Value>>) {
      return Type::Of(Kind::Dynamic);
    } else if constexpr (detail::kIsVector<T>) {
      return Type::Of(Kind::List, TypeOf<typename T::value_type>());
    } else if constexpr (detail::kIsOptional<T>) {
      using V = typename T::value_type;
      if constexpr (detail::kIsVector<V>)
        return TypeOf<V>();  // a declared list, not a reference
      else
        return Type::Of(Kind::Reference, TypeOf<V>());
    } else {
      static_assert(pushservicev1::Described<T>, "no printable form for this type");
      return detail::RecordType<T>();
    }
  }();
  return type;
}

template <class T>
Value ToValue(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return Value::Bool(v);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return Value::Int64(v);
  } else if constexpr (std::is_integral_v<T>) {
    // Other integers keep their exact decimal digits as text, for example an int32 of -5 as "-5",
    // with no narrowing through int64.
    return Value::OtherInt(std::to_string(v));
  } else if constexpr (std::is_same_v<T, float>) {
    return Value::Float32(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return Value::Float64(static_cast<double>(v));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return Value::Text(v);
  } else if constexpr (std::is_same_v<T, json::Value>) {
    return Value::FromJson(v);
  } else if constexpr (std::is_same_v<T, std::optional<json::Value>>) {
    // An empty optional payload still yields a dynamic value, one wrapping a default Value.
    return v ? Value::FromJson(*v) : Value::Dynamic(Value());
  } else if constexpr (detail::kIsVector<T>) {
    std::vector<Value> items;
    items.reserve(v.size());
    for (const auto& item : v) items.push_back(ToValue(item));
    return Value::List(TypeOf<typename T::value_type>(), std::move(items));
  } else if constexpr (detail::kIsOptional<T>) {
    using V = typename T::value_type;
    if constexpr (detail::kIsVector<V>) {
      // An absent list becomes an empty list of the same element type, indistinguishable from an
      // empty vector.
      return v ? ToValue(*v) : Value::List(TypeOf<typename V::value_type>(), {});
    } else {
      // The target type is passed as well, so an empty reference still knows what it would hold.
      return Value::Reference(TypeOf<V>(), v ? std::optional<Value>(ToValue(*v)) : std::nullopt);
    }
  } else {
    static_assert(pushservicev1::Described<T>, "no printable form for this type");
    std::vector<Value> fields;
    // Each field recurses through ToValue, so nested records, lists and optionals convert by the
    // same rules.
    pushservicev1::ForEachField<T>([&](const auto& field) { fields.push_back(ToValue(field.Of(v))); });
    return Value::Record(TypeOf<T>(), std::move(fields));
  }
}

}  // namespace pn::output
