#pragma once
// JSON form of described records (push/fields.h): fields in declaration
// order under their JSON keys. An omitted field is left out when absent and
// a list also when empty; a present empty text, zero or false is written.
// A field marked Presence::Always is written as null when absent. Texts are
// escaped in the platform's form ("<", ">", "&" as \u003c, \u003e, \u0026).
#include <string>
#include <type_traits>
#include <vector>

#include "base/json/value.h"
#include "base/json/write.h"
#include "push/fields.h"

namespace pn::pushservicev1 {

template <Described R>
void WriteJSON(std::string& out, const R& record);

namespace json_writer_detail {

// Whether an omitted field of this value is left out.
template <class V>
bool IsEmpty(const V& value) {
  if constexpr (kIsVector<V>)
    return value.empty();
  else if constexpr (std::is_same_v<V, json::Value>)
    return value.is_null();
  else
    return false;
}

template <class V>
void WriteValue(std::string& out, const V& value) {
  if constexpr (std::is_same_v<V, std::string>) {
    json::WriteString(out, value);
  } else if constexpr (std::is_same_v<V, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_integral_v<V>) {
    out += std::to_string(value);
  } else if constexpr (std::is_floating_point_v<V>) {
    out += json::FormatNumber(static_cast<double>(value));
  } else if constexpr (std::is_same_v<V, json::Value>) {
    json::WriteTo(out, value);
  } else if constexpr (kIsVector<V>) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out += ',';
      WriteValue(out, value[i]);
    }
    out += ']';
  } else {
    WriteJSON(out, value);
  }
}

}  // namespace json_writer_detail

// Appends the compact JSON form of `record` to `out`.
template <Described R>
void WriteJSON(std::string& out, const R& record) {
  out += '{';
  bool first = true;
  ForEachField<R>([&](const auto& field) {
    using F = std::remove_cvref_t<decltype(field)>;
    const auto& member = field.Of(record);
    const typename F::Value* value = nullptr;
    if constexpr (F::nullable) {
      if (member) value = &*member;
    } else {
      value = &member;
    }
    bool write = field.presence == Presence::Always || (value && !json_writer_detail::IsEmpty(*value));
    if (!write) return;
    if (!first) out += ',';
    first = false;
    // Keys are plain identifiers: nothing to escape.
    out += '"';
    out += field.key;
    out += "\":";
    if (value)
      json_writer_detail::WriteValue(out, *value);
    else
      out += "null";
  });
  out += '}';
}

// A list of records as a JSON array (the bulk body).
template <Described R>
void WriteJSON(std::string& out, const std::vector<R>& records) {
  json_writer_detail::WriteValue(out, records);
}

template <class T>
std::string ToJSON(const T& value) {
  std::string out;
  WriteJSON(out, value);
  return out;
}

// The JSON form as a generic value (member order and omissions kept), for
// printers that indent or query it.
template <class V>
json::Value ToJSONValue(const V& value) {
  if constexpr (std::is_same_v<V, json::Value>) {
    return value;
  } else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, bool>) {
    return json::Value(value);
  } else if constexpr (std::is_integral_v<V>) {
    return json::Value::NumberText(std::to_string(value));
  } else if constexpr (std::is_floating_point_v<V>) {
    return json::Value(static_cast<double>(value));
  } else if constexpr (kIsVector<V>) {
    json::Array items;
    items.reserve(value.size());
    for (const auto& item : value) items.push_back(ToJSONValue(item));
    return json::Value(std::move(items));
  } else {
    static_assert(Described<V>);
    json::Object members;
    ForEachField<V>([&](const auto& field) {
      using F = std::remove_cvref_t<decltype(field)>;
      const auto& member = field.Of(value);
      const typename F::Value* present = nullptr;
      if constexpr (F::nullable) {
        if (member) present = &*member;
      } else {
        present = &member;
      }
      if (present && !json_writer_detail::IsEmpty(*present))
        members.push_back(json::Member{std::string(field.key), ToJSONValue(*present)});
      else if (field.presence == Presence::Always)
        members.push_back(json::Member{std::string(field.key), json::Value()});
    });
    return json::Value(std::move(members));
  }
}

}  // namespace pn::pushservicev1
