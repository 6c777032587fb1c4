#pragma once
// Checks that service operations apply to their option records before
// sending, and the media-type tests that decide whether a body is JSON.
//
// A record checked by ValidateStruct names itself and lists its required
// fields in field order:
//   static constexpr std::string_view kTypeName = "pushservicev1.SendMessageOptions";
//   template <class F> void ForEachRequired(F&& field) const {
//     field("ApplicationID", ApplicationID);
//     field("Message", Message);
//   }
// A required field is present when a nullable field (optional, pointer,
// function) is set; a present empty string or empty list counts.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"

namespace pn::core {

namespace validate_detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSmartPointer : std::false_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsFunction : std::false_type {};
template <class T>
struct IsFunction<std::function<T>> : std::true_type {};

// The line of the validator's report for one missing field.
std::string ReportLine(std::string_view typeName, std::string_view field);
std::string StructName(std::string_view typeName);
}  // namespace validate_detail

// isNil: nothing at all, or a reference of any kind that is null. Value
// types are never nil.
template <class T>
bool IsNil(const T& object) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::nullptr_t>) {
    return true;
  } else if constexpr (std::is_pointer_v<U> || validate_detail::IsSmartPointer<U>::value ||
                       validate_detail::IsFunction<U>::value) {
    return object == nullptr;
  } else if constexpr (validate_detail::IsOptional<U>::value) {
    return !object.has_value();
  } else {
    return false;
  }
}

// An error with exactly `errorMsg` when `object` is nil.
template <class T>
Status ValidateNotNil(const T& object, std::string_view errorMsg) {
  if (IsNil(object)) return Fail(std::string(errorMsg));
  return {};
}

// "%s failed validation:\n%s" with one report line per missing required
// field, in field order. A null `param` passes.
template <class T>
Status ValidateStruct(const T* param, std::string_view paramName) {
  if (param == nullptr) return {};
  std::string report;
  param->ForEachRequired([&](std::string_view field, const auto& value) {
    using V = std::remove_cvref_t<decltype(value)>;
    bool missing;
    if constexpr (validate_detail::IsOptional<V>::value || std::is_pointer_v<V> ||
                  validate_detail::IsSmartPointer<V>::value || validate_detail::IsFunction<V>::value) {
      missing = IsNil(value);
    } else {
      missing = value == V{};  // a plain value is missing when it is zero
    }
    if (!missing) return;
    if (!report.empty()) report += '\n';
    report += validate_detail::ReportLine(T::kTypeName, field);
  });
  if (report.empty()) return {};
  return Fail(std::string(paramName) + " failed validation:\n" + report);
}
inline Status ValidateStruct(std::nullptr_t, std::string_view) { return {}; }
template <class T>
Status ValidateStruct(const std::optional<T>& param, std::string_view paramName) {
  return ValidateStruct(param ? &*param : nullptr, paramName);
}
template <class T>
Status ValidateStruct(const T& param, std::string_view paramName) requires(!std::is_pointer_v<T>) {
  return ValidateStruct(&param, paramName);
}

// application/json or application/merge-patch+json, any case, optionally
// followed by ";" and parameters.
bool IsJSONMimeType(std::string_view mimeType);
// application/json-patch+json, same rules.
bool IsJSONPatchMimeType(std::string_view mimeType);

}  // namespace pn::core
