/*
 * Builds non-owning views over an object or array of a parsed JSON document, and describes values
 * for decoding errors. JSON null yields an empty view rather than a failure.
 */
#include "core/raw.h"

namespace pn::core {
namespace {

// These static empties let members() and items() return a reference even when the view is null.
const json::Object kNoMembers;
const json::Array kNoItems;

Error Expected(std::string_view what, const json::Value& found) {
  return Error("expected " + std::string(what) + ", found " + DescribeValue(found));
}

}  // namespace

std::string DescribeValue(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return value.as_bool() ? "the boolean true" : "the boolean false";
    case json::Kind::Number: return "the number " + value.text();
    case json::Kind::String: return "a string";
    case json::Kind::Array: return "an array";
    case json::Kind::Object: return "an object";
  }
  // Any kind not handled by the switch falls through to this wording.
  return "an unknown value";
}

Result<RawMap> RawMap::Of(const json::Value& value) {
  RawMap map;
  if (value.is_object())
    map.object_ = &value;
  else if (!value.is_null())
    return Fail(Expected("a JSON object", value));
  return map;
}

const json::Object& RawMap::members() const { return object_ ? object_->members() : kNoMembers; }

const json::Value* RawMap::Find(std::string_view key) const { return object_ ? object_->find(key) : nullptr; }

Result<RawList> RawList::Of(const json::Value& value) {
  RawList list;
  if (value.is_array())
    list.array_ = &value;
  else if (!value.is_null())
    return Fail(Expected("a JSON array", value));
  return list;
}

const json::Array& RawList::items() const { return array_ ? array_->items() : kNoItems; }

}  // namespace pn::core
