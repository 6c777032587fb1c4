#pragma once
// JSON writer in the platform's form: "<", ">", "&" escaped as \u003c,
// \u003e, \u0026 by default, U+2028/U+2029 escaped, invalid UTF-8 written as
// U+FFFD, optional two-blank (or other) indentation, optional sorted keys.
#include <string>
#include <string_view>

#include "base/json/value.h"

namespace pn::json {

struct WriteOptions {
  std::string indent;       // empty: compact, no blanks between tokens
  bool escape_html = true;  // "<", ">", "&" as \u003c, \u003e, \u0026
  bool sort_keys = false;   // object keys in byte order (maps)
};

std::string Write(const Value& value, const WriteOptions& options = {});
void WriteTo(std::string& out, const Value& value, const WriteOptions& options = {});

// Appends `text` as a quoted JSON string.
void WriteString(std::string& out, std::string_view text, bool escape_html = true);

}  // namespace pn::json
