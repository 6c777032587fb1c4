#pragma once
// JSON reader. Errors say what was expected and where (line and column).
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::json {

// How much of the text's form is checked beyond the grammar. The service's
// answers are read as they come (invalid UTF-8 kept as it is, an unpaired
// surrogate escape read as U+FFFD, the last of a repeated member winning),
// so that an answer is never lost over its form. What the user typed is
// refused for each of these, with a TextFault: it would otherwise be sent
// as something else than what was typed.
enum class Strictness { kLenient, kUserInput };

// A fault of the user's text that the grammar allows.
struct TextFault : ErrorDetail {
  enum class Kind { kInvalidUtf8, kUnpairedSurrogate, kRepeatedMember };
  Kind kind = Kind::kInvalidUtf8;
  // Where: members joined by ".", list elements as "[i]" ("a.b[2].c");
  // for a fault in a member's name, the object holding it.
  std::string path;
  std::string escape;  // the unpaired escape as typed ("\ud800")
  std::size_t line = 0, column = 0;
};

// Parses exactly one JSON value; blanks around it are allowed, anything else
// after it is an error.
Result<Value> Parse(std::string_view text, Strictness strictness = Strictness::kLenient);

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
