#pragma once
// JSON reader. Errors say what was expected and where (line and column).
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::json {

// Parses exactly one JSON value; blanks around it are allowed, anything else
// after it is an error.
Result<Value> Parse(std::string_view text);

// Parses the first JSON value of `text` (blanks before it allowed) and
// ignores whatever follows it, as a stream decoder reading one value does.
Result<Value> ParseFirst(std::string_view text);

// A member of an object whose value is kept as its exact source text.
struct RawMember {
  std::string key;
  std::string_view raw;  // points into the parsed text
};

// Parses an object and returns its members with the exact text of each
// value, in document order. Fails when the text is not one valid object.
Result<std::vector<RawMember>> ParseRawObject(std::string_view text);

// Parses an array and returns the exact text of each element.
Result<std::vector<std::string_view>> ParseRawArray(std::string_view text);

}  // namespace pn::json
