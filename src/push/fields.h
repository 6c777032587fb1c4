#pragma once
// One small description per record: its fields in declaration order, each
// with its Go-style name, JSON key, member and writing rule. The JSON writer,
// the readers and the output printer all walk this description, so the field
// list of a record is written exactly once, next to the record.
//
//   struct Message {
//     std::optional<std::string> Alert;
//     static constexpr std::string_view kTypeName = "pushservicev1.Message";
//     static constexpr auto Fields() { return std::tuple{Field{"Alert", "alert", &Message::Alert}}; }
//   };
//
// A field's kind follows from its C++ type; `std::optional<T>` is a nullable
// field of the kind of T. A list field (`std::vector<T>`, optional or not) is
// a declared list, never a reference to one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json/value.h"

namespace pn::pushservicev1 {

enum class FieldKind : std::uint8_t { Text, Integer, Float, Bool, Record, List, Json };

// Omit: left out of JSON when absent (a list also when empty). Always:
// written even when absent, as null.
enum class Presence : std::uint8_t { Omit, Always };

template <class T>
concept Described = requires {
  T::Fields();
  T::kTypeName;
};

template <class T>
struct UnwrapOptional {
  using type = T;
};
template <class T>
struct UnwrapOptional<std::optional<T>> {
  using type = T;
};
template <class T>
using UnwrapOptionalT = typename UnwrapOptional<T>::type;

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <class T>
inline constexpr bool kIsVector = false;
template <class T, class A>
inline constexpr bool kIsVector<std::vector<T, A>> = true;

// Kind of a (possibly optional) field type.
template <class M>
consteval FieldKind KindOf() {
  using V = UnwrapOptionalT<M>;
  if constexpr (std::is_same_v<V, std::string>)
    return FieldKind::Text;
  else if constexpr (std::is_same_v<V, bool>)
    return FieldKind::Bool;
  else if constexpr (std::is_integral_v<V>)
    return FieldKind::Integer;
  else if constexpr (std::is_floating_point_v<V>)
    return FieldKind::Float;
  else if constexpr (std::is_same_v<V, json::Value>)
    return FieldKind::Json;
  else if constexpr (kIsVector<V>)
    return FieldKind::List;
  else {
    static_assert(Described<V>, "field type has no kind: add Fields() and kTypeName to the record");
    return FieldKind::Record;
  }
}

// Element type of a list field (void for other kinds).
template <class M>
struct ElementOf {
  using type = void;
};
template <class M>
requires kIsVector<UnwrapOptionalT<M>>
struct ElementOf<M> {
  using type = typename UnwrapOptionalT<M>::value_type;
};

template <class R, class M>
struct Field {
  using Record = R;
  using Member = M;                             // declared type, e.g. std::optional<std::string>
  using Value = UnwrapOptionalT<M>;             // the type held when present
  using Element = typename ElementOf<M>::type;  // list element type, else void
  static constexpr FieldKind kind = KindOf<M>();
  static constexpr bool nullable = kIsOptional<M>;

  std::string_view name;  // as printed in table headers and validation reports
  std::string_view key;   // JSON member name
  M R::*member;
  Presence presence = Presence::Omit;

  const M& Of(const R& record) const { return record.*member; }
  M& Of(R& record) const { return record.*member; }
};
template <class R, class M>
Field(std::string_view, std::string_view, M R::*) -> Field<R, M>;
template <class R, class M>
Field(std::string_view, std::string_view, M R::*, Presence) -> Field<R, M>;

// Calls f(field) for every field of R in declaration order.
template <Described R, class F>
constexpr void ForEachField(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, R::Fields());
}

template <Described R>
constexpr std::size_t FieldCount() {
  return std::tuple_size_v<decltype(R::Fields())>;
}

}  // namespace pn::pushservicev1
