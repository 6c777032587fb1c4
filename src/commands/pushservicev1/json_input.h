#pragma once
// JSON inputs of the message commands: given inline, as "@path" naming a file
// whose whole content is the JSON text, or as "@-" for standard input.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "output/utilities.h"
#include "push/models.h"

namespace pn::commands::pushservicev1 {

// The flag value that reads standard input.
inline constexpr std::string_view kStandardInput = "@-";

// Inputs larger than this are refused; no more is ever held in memory.
inline constexpr std::size_t kMaxInputBytes = 256UL * 1024 * 1024;

// The JSON text of a flag value: the value itself, standard input for "@-",
// or the content of the file (or device, or pipe) named after "@".
Result<std::string> ReadJSONInput(output::Utilities& utils, const std::string& value);

// An error naming the flags when more than one of `given` (flag name and
// value) reads standard input: it can be read only once.
Status OneStandardInputReader(const std::vector<std::pair<std::string, std::string>>& given);

// A fault of the user's JSON as the user reads it: an unknown member
// (push::UnknownMember), a text that is not what was typed or a repeated
// member (json::TextFault) and a broken input rule (push::BrokenRule) in
// the user's language, any other fault's text as it is. `flag` is the flag
// whose whole value it is, or empty for the entries of a bulk body, which
// add their input position.
std::string DescribeInputFault(const Error& fault, std::string_view flag = {});

// The fault of flag `flag`'s input: "--flag: " and its description.
Error InputFault(std::string_view flag, const Error& fault);

// The value of flag `flag` decoded into one record (the text must hold an
// object or null) and held to the input rules (push/input_rules.h); a
// member the records do not know is refused. Faults, reading included, name
// the flag (InputFault).
template <class Record>
Result<std::optional<Record>> DecodeInput(output::Utilities& utils, std::string_view flag, const std::string& value);

}  // namespace pn::commands::pushservicev1
