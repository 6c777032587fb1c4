#pragma once
// Raw member maps and raw lists: views of one JSON object or array of an
// already parsed document, handed to model readers. They do not own the
// document; the caller keeps it alive while decoding.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::core {

// Members of one JSON object, or null (absent) when made from JSON null or
// default-constructed.
class RawMap {
 public:
  RawMap() = default;

  // A view of `value`: an object, or null for JSON null. Any other kind is
  // an error saying what was found.
  static Result<RawMap> Of(const json::Value& value);

  bool is_null() const { return object_ == nullptr; }
  // The members in document order (empty when null).
  const json::Object& members() const;
  // The value of member `key`, or nullptr when absent (the last one wins
  // when a name repeats).
  const json::Value* Find(std::string_view key) const;
  // The object itself, or nullptr.
  const json::Value* value() const { return object_; }

 private:
  const json::Value* object_ = nullptr;
};

// Elements of one JSON array, or null (absent).
class RawList {
 public:
  RawList() = default;

  // A view of `value`: an array, or null for JSON null.
  static Result<RawList> Of(const json::Value& value);

  bool is_null() const { return array_ == nullptr; }
  const json::Array& items() const;
  std::size_t size() const { return array_ ? array_->items().size() : 0; }

 private:
  const json::Value* array_ = nullptr;
};

// "a string", "the number 3.5", "an object", ...: what a value is, for
// decoding faults.
std::string DescribeValue(const json::Value& value);

}  // namespace pn::core
