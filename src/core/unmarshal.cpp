/*
 * Decodes members of a raw member map into nullable typed fields, and supplies the source lookup
 * and error texts used by the UnmarshalModel templates. Each UnmarshalPrimitive overload hands a
 * per-type reader lambda to Primitive, which handles absent and null members itself and wraps the
 * reader's fault text with the property name. InputSource and ListSource pick the map or list to
 * decode from a RawInput and treat an absent or null member as not found. Wrap builds the "error
 * unmarshalling ..." prefix that the model templates put around a nested failure, so each nesting
 * level adds one prefix.
 */
#include "core/unmarshal.h"

#include <cstdio>

namespace pn::core {
namespace {

// Gives a primitive's fault one prefix naming only the property; unlike Wrap, it carries no type
// name.
Error PropertyError(std::string_view propertyName, std::string_view cause) {
  return Error("error unmarshalling property '" + std::string(propertyName) + "': " + std::string(cause));
}

std::string Expected(std::string_view what, const json::Value& found) {
  return "expected " + std::string(what) + ", found " + DescribeValue(found);
}

// The member to decode, or nullptr when absent (the field stays as it was).
Result<const json::Value*> Member(const RawMap& raw, std::string_view propertyName) {
  // An empty key is rejected rather than looked up, so every primitive overload called without a
  // key fails with this text.
  if (propertyName.empty()) return Fail("the 'propertyName' parameter is required");
  return raw.Find(propertyName);
}

// Shared steps of every primitive: absent leaves the field, null clears it,
// anything else goes through `read`, whose fault text is wrapped.
template <class T, class Read>
Status Primitive(const RawMap& raw, std::string_view propertyName, std::optional<T>* result, Read read) {
  // PN_TRY passes the Member error on unchanged, so the missing-key text is not wrapped by
  // PropertyError.
  PN_TRY(const json::Value* value, Member(raw, propertyName));
  // An absent member returns before `result` is touched, so a value set before decoding survives.
  if (value == nullptr) return {};
  if (value->is_null()) {
    result->reset();
    return {};
  }
  // `read` fills `fault` only when it returns nullopt, and on failure `*result` keeps its earlier
  // value.
  std::string fault;
  std::optional<T> decoded = read(*value, fault);
  if (!decoded) return Fail(PropertyError(propertyName, fault));
  *result = std::move(decoded);
  return {};
}

// Judges the number by its text, so "10" passes while "1.0" and "1e3" are rejected even though
// their values are whole.
bool IsPlainInteger(const std::string& text) {
  for (char c : text)
    if (c == '.' || c == 'e' || c == 'E') return false;
  return true;
}

}  // namespace

Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName, std::optional<std::string>* result) {
  return Primitive(raw, propertyName, result,
                   [](const json::Value& v, std::string& fault) -> std::optional<std::string> {
                     if (v.is_string()) return v.text();
                     fault = Expected("a string", v);
                     return std::nullopt;
                   });
}

Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName, std::optional<std::int64_t>* result) {
  return Primitive(raw, propertyName, result,
                   [](const json::Value& v, std::string& fault) -> std::optional<std::int64_t> {
                     // A non-number and a number written with a fraction or exponent give the same
                     // "expected an integer" fault.
                     if (!v.is_number() || !IsPlainInteger(v.text())) {
                       fault = Expected("an integer", v);
                       return std::nullopt;
                     }
                     // An empty result means the value does not fit, so 9223372036854775808 fails
                     // with the "does not fit" text rather than wrapping around.
                     auto n = v.to_int64();
                     if (!n) fault = "the number " + v.text() + " does not fit a 64-bit integer";
                     return n;
                   });
}

Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName, std::optional<bool>* result) {
  return Primitive(raw, propertyName, result, [](const json::Value& v, std::string& fault) -> std::optional<bool> {
    // No coercion: a number or a string such as "true" is a fault.
    if (v.is_bool()) return v.as_bool();
    fault = Expected("true or false", v);
    return std::nullopt;
  });
}

Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName, std::optional<double>* result) {
  return Primitive(raw, propertyName, result, [](const json::Value& v, std::string& fault) -> std::optional<double> {
    auto d = v.to_double();
    // The fault separates a number that to_double cannot represent from a value that is not a
    // number at all.
    if (!d) fault = v.is_number() ? "the number " + v.text() + " is out of range" : Expected("a number", v);
    return d;
  });
}

Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName,
                          std::optional<std::vector<std::string>>* result) {
  return Primitive(raw, propertyName, result,
                   [](const json::Value& v, std::string& fault) -> std::optional<std::vector<std::string>> {
                     if (!v.is_array()) {
                       fault = Expected("an array of strings", v);
                       return std::nullopt;
                     }
                     std::vector<std::string> out;
                     out.reserve(v.items().size());
                     for (std::size_t i = 0; i < v.items().size(); ++i) {
                       const json::Value& item = v.items()[i];
                       if (!item.is_string()) {
                         // The first non-string element stops decoding, and its index appears in
                         // the fault, e.g. "a string at index 2"; the field keeps its earlier
                         // value.
                         fault = Expected("a string at index " + std::to_string(i), item);
                         return std::nullopt;
                       }
                       out.push_back(item.text());
                     }
                     return out;
                   });
}

Status UnmarshalPrimitive(const RawMap& raw, std::string_view propertyName, std::optional<json::Value>* result) {
  return Primitive(raw, propertyName, result,
                   [](const json::Value& v, std::string&) -> std::optional<json::Value> { return v; });
}

namespace unmarshal_detail {

// With a property it reads "error unmarshalling property 'p' as T: cause"; with an empty property,
// "error unmarshalling T: cause".
Error Wrap(std::string_view propertyName, std::string_view typeName, std::string_view cause) {
  std::string text = "error unmarshalling";
  if (!propertyName.empty()) {
    text += " property '";
    text += propertyName;
    text += "' as";
  }
  text += ' ';
  text += typeName;
  text += ": ";
  text += cause;
  return Error(std::move(text));
}

Error Wrap(std::string_view propertyName, std::string_view typeName, const Error& cause) {
  return Wrap(propertyName, typeName, std::string_view(cause.message()));
}

namespace {
Error WrongInput(std::string_view expected, std::string_view was) {
  return Error("expected 'rawInput' to be a " + std::string(expected) + " but was a " + std::string(was));
}
}  // namespace

Result<Source> InputSource(const RawInput& raw, std::string_view propertyName) {
  // A map input is required even when `propertyName` is empty, so a list input fails here.
  if (raw.map() == nullptr) return Fail(WrongInput(kRawMapName, kRawListName));
  // An empty name decodes the input map itself, which always counts as found.
  if (propertyName.empty()) return Source{.found = true, .map = *raw.map()};
  const json::Value* member = raw.map()->Find(propertyName);
  // Not found tells the caller to leave its target as it was.
  if (member == nullptr || member->is_null()) return Source{};
  // A member that is not an object fails through RawMap::Of, and its error is returned unwrapped
  // because the callers wrap it with their type name.
  PN_TRY(RawMap map, RawMap::Of(*member));
  return Source{.found = true, .map = map};
}

Result<std::optional<RawList>> ListSource(const RawInput& raw, std::string_view propertyName,
                                          std::string_view typeName) {
  // With an empty name the input itself must be the list.
  if (propertyName.empty()) {
    if (raw.list() == nullptr) return Fail(Wrap("", typeName, WrongInput(kRawListName, kRawMapName)));
    return std::optional<RawList>(*raw.list());
  }
  if (raw.map() == nullptr) return Fail(Wrap(propertyName, typeName, WrongInput(kRawMapName, kRawListName)));
  const json::Value* member = raw.map()->Find(propertyName);
  // An absent or null member gives an empty optional and no error, so the target stays untouched.
  if (member == nullptr || member->is_null()) return std::optional<RawList>();
  auto list = RawList::Of(*member);
  // Errors are wrapped here with `typeName`, since UnmarshalSlice returns them without adding a
  // prefix.
  if (!list) return Fail(Wrap(propertyName, typeName, list.error()));
  return std::optional<RawList>(*list);
}

}  // namespace unmarshal_detail
}  // namespace pn::core
