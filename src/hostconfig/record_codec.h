/*
 * Maps record types to JSON through per-type field tables. Each record specialises FieldsOf, which
 * lists keys together with decode and encode function pointers; these are usually built by
 * PN_FIELD from DecodeMember and EncodeMember. DecodeAny and EncodeAny use a scalar Decode or
 * Encode overload when one exists and otherwise recurse into DecodeRecord or EncodeRecord. Because
 * of this, nested records and optional lists compose without extra code.
 */
#pragma once
// Field tables that map record members to JSON keys, with strict typed
// decoding: a value of the wrong type is an error, null leaves a field as it
// is (an absent list), unknown keys are skipped. Decoding goes on after a
// type error and reports the first one, so the record holds every field that
// could be read.
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"
#include "base/strings.h"
#include "hostconfig/time.h"

namespace pn::hostconfig::codec {

// For example, a bool stored under Name gives "json: cannot unmarshal <kind name> into field Name
// of type string".
inline Error TypeError(std::string_view key, std::string_view want, const json::Value& got) {
  return Error("json: cannot unmarshal " + std::string(json::KindName(got.kind())) + " into field " + std::string(key) +
               " of type " + std::string(want));
}

inline Status Decode(std::string_view key, const json::Value& v, std::string& out) {
  if (!v.is_string()) return Fail(TypeError(key, "string", v));
  out = v.text();
  return {};
}

inline Status Decode(std::string_view key, const json::Value& v, bool& out) {
  if (!v.is_bool()) return Fail(TypeError(key, "bool", v));
  out = v.as_bool();
  return {};
}

inline Status Decode(std::string_view key, const json::Value& v, std::int64_t& out) {
  auto n = v.to_int64();
  if (!n) return Fail(TypeError(key, "int64", v));
  out = *n;
  return {};
}

inline Status Decode(std::string_view key, const json::Value& v, std::uint64_t& out) {
  auto n = v.to_uint64();
  if (!n) return Fail(TypeError(key, "uint64", v));
  out = *n;
  return {};
}

inline Status Decode(std::string_view key, const json::Value& v, std::chrono::nanoseconds& out) {
  auto n = v.to_int64();
  if (!n) return Fail(TypeError(key, "duration", v));
  out = std::chrono::nanoseconds(*n);
  return {};
}

inline Status Decode(std::string_view key, const json::Value& v, Time& out) {
  if (!v.is_string()) return Fail(TypeError(key, "time", v));
  // A malformed time returns ParseRFC3339's own error, which quotes the text rather than naming
  // the field.
  PN_TRY(out, ParseRFC3339(v.text()));
  return {};
}

inline json::Value Encode(const std::string& v) { return json::Value(v); }
inline json::Value Encode(bool v) { return json::Value(v); }
inline json::Value Encode(std::int64_t v) { return json::Value(v); }
inline json::Value Encode(std::uint64_t v) { return json::Value(v); }
inline json::Value Encode(std::chrono::nanoseconds v) { return json::Value(static_cast<std::int64_t>(v.count())); }
inline json::Value Encode(const Time& v) { return json::Value(FormatRFC3339(v)); }

template <class R>
struct Field {
  // The table key is also what decode receives and what type errors name, even when the file
  // spelled the key with different case.
  std::string_view key;
  Status (*decode)(std::string_view key, const json::Value&, R&);
  // nullopt: the member is left out.
  std::optional<json::Value> (*encode)(const R&);
};

template <class R>
using Fields = std::vector<Field<R>>;

// The field table of a record type; defined next to each record.
template <class R>
const Fields<R>& FieldsOf();

template <class R>
Status DecodeRecord(std::string_view key, const json::Value& v, R& out);

template <class R>
json::Value EncodeRecord(const R& r) {
  // Members come out in table order. A field whose encode returns nullopt is left out entirely.
  json::Object members;
  for (const auto& f : FieldsOf<R>())
    if (auto value = f.encode(r)) members.push_back({std::string(f.key), std::move(*value)});
  return json::Value(std::move(members));
}

template <class R>
const Field<R>* FindField(std::string_view key) {
  // The exact-match pass runs over every field before any case-insensitive pass. A key "name"
  // therefore finds a field keyed "name" even if a field "Name" comes earlier in the table.
  const auto& fields = FieldsOf<R>();
  for (const auto& f : fields)
    if (f.key == key) return &f;
  for (const auto& f : fields)
    if (EqualsIgnoreCase(f.key, key)) return &f;
  return nullptr;
}

template <class R>
Status DecodeRecord(std::string_view key, const json::Value& v, R& out) {
  // A null record leaves `out` untouched.
  if (v.is_null()) return {};
  if (!v.is_object()) return Fail(TypeError(key, "object", v));
  // `first` starts as success, and `!st && first` stores only the first failure. Every later
  // member is still decoded, and their errors are dropped.
  Status first;
  for (const auto& m : v.members()) {
    const Field<R>* f = FindField<R>(m.key);
    if (f == nullptr) continue;
    auto st = f->decode(f->key, m.value, out);
    if (!st && first) first = st;
  }
  return first;
}

template <class T>
Status DecodeAny(std::string_view key, const json::Value& v, T& out) {
  // The requires-expression makes the choice at compile time. Any type without a Decode overload
  // is treated as a record, so it needs a FieldsOf specialisation.
  if constexpr (requires { Decode(key, v, out); }) {
    return Decode(key, v, out);
  } else {
    return DecodeRecord<T>(key, v, out);
  }
}

template <class T>
json::Value EncodeAny(const T& v) {
  // Same compile-time choice as DecodeAny: Encode overload if one exists, otherwise EncodeRecord.
  if constexpr (requires { Encode(v); }) {
    return Encode(v);
  } else {
    return EncodeRecord<T>(v);
  }
}

// Lists: null leaves the list absent; elements decode one by one.
template <class T>
Status DecodeAny(std::string_view key, const json::Value& v, std::optional<std::vector<T>>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_array()) return Fail(TypeError(key, "array", v));
  // Any previous list is replaced by an empty one, so an array never appends to old contents.
  out.emplace();
  Status first;
  for (const auto& item : v.items()) {
    // Each element starts value-initialised and is kept even when it fails. For a list of records,
    // [{"Name":"a"}, 5] gives two entries, the second one empty, plus the error for 5.
    T element{};
    auto st = DecodeAny(key, item, element);
    if (!st && first) first = st;
    out->push_back(std::move(element));
  }
  return first;
}

template <class T>
json::Value EncodeAny(const std::optional<std::vector<T>>& v) {
  // An absent list is written as JSON null. The member is not omitted.
  if (!v) return json::Value();
  json::Array items;
  for (const auto& item : *v) items.push_back(EncodeAny(item));
  return json::Value(std::move(items));
}

template <class R, class T, T R::*M>
Status DecodeMember(std::string_view key, const json::Value& v, R& r) {
  // On null, a member that has reset() (an optional list) is cleared. Any other member keeps its
  // current value.
  if (v.is_null()) {
    if constexpr (requires { (r.*M).reset(); }) (r.*M).reset();
    return {};
  }
  return DecodeAny(key, v, r.*M);
}

template <class R, class T, T R::*M>
std::optional<json::Value> EncodeMember(const R& r) {
  // Always yields a value, so every member declared through PN_FIELD appears in a full write.
  return EncodeAny(r.*M);
}

}  // namespace pn::hostconfig::codec

// A field whose key is the member's name / a given key.
#define PN_FIELD(R, member) PN_FIELD_KEY(R, member, #member)
// decltype gives DecodeMember and EncodeMember the member's type, so each table entry is a plain
// function pointer specialised for that one member.
#define PN_FIELD_KEY(R, member, key)                                                 \
  ::pn::hostconfig::codec::Field<R> {                                                \
    key, &::pn::hostconfig::codec::DecodeMember<R, decltype(R::member), &R::member>, \
        &::pn::hostconfig::codec::EncodeMember<R, decltype(R::member), &R::member>   \
  }
