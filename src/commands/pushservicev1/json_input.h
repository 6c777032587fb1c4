#pragma once
// JSON inputs of the message commands: given inline, or as "@path" naming a
// file whose whole content is the JSON text.
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "output/utilities.h"
#include "push/models.h"

namespace pn::commands::pushservicev1 {

// The JSON text of a flag value: the value itself, or the content of the
// file named after "@".
Result<std::string> ReadJSONInput(output::Utilities& utils, const std::string& value);

// The flag value decoded into one record (the text must hold an object).
template <class Record>
Result<std::optional<Record>> DecodeInput(output::Utilities& utils, const std::string& value);

// The flag value decoded into a list of records (the text must hold an array).
template <class Record>
Result<std::optional<std::vector<Record>>> DecodeInputList(output::Utilities& utils, const std::string& value);

}  // namespace pn::commands::pushservicev1
