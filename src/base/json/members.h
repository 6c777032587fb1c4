#pragma once
// Reading members of documents whose shape is not guaranteed (server
// listings, answers): a member of the wrong kind reads as absent.
#include <string>
#include <string_view>

#include "base/json/value.h"

namespace pn::json {

// The member as text, when `entry` is an object and the member a text.
inline const std::string* TextMember(const Value& entry, std::string_view key) {
  const Value* v = entry.is_object() ? entry.find(key) : nullptr;
  return v && v->is_string() ? &v->text() : nullptr;
}

}  // namespace pn::json
