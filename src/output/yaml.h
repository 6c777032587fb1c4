#pragma once
// YAML in block style from a JSON document: mapping keys in natural order,
// nested mappings indented by two blanks, list items at their key's
// indentation, texts quoted only where they would read as another type or
// need it, multi-line texts as literal blocks, nothing folded.
#include <string>
#include <string_view>

#include "base/json/value.h"

namespace pn::output {

// The YAML text of `data`, ending with a line break.
std::string ToYaml(const json::Value& data);

// Key order: letters by code point and before any other character, runs of
// digits by their numeric value.
bool YamlKeyLess(std::string_view a, std::string_view b);

// How a text is written as a YAML scalar.
enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal };
// `allow_literal` is false for mapping keys.
ScalarStyle ChooseStyle(std::string_view text, bool allow_literal);
// True when the text, written plain, would read as a null, boolean, number,
// date or other non-text value.
bool ReadsAsOtherType(std::string_view text);

}  // namespace pn::output
