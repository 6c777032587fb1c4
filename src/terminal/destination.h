#pragma once
// The prompt's destinations: checking them, showing their current value and
// converting an answer into them.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "terminal/prompt.h"

namespace pn::terminal {

// The error of a destination a single-value prompt cannot fill, if any.
std::optional<pn::Error> CheckDestination(const Destination& destination);
// A boolean destination, or a std::any holding a boolean.
bool IsBool(const Destination& destination);
bool BoolValue(const Destination& destination);
// The current value as the prompt line shows it.
std::string CurrentText(const Destination& destination);
// The destination's type as error texts name it, e.g. "bool*".
std::string DestinationTypeName(const Destination& destination);
// Converts `answer` and stores it; the destination changes only on success.
pn::Status Store(const Destination& destination, std::string_view answer);

// A decimal 64-bit integer with an optional sign, or nullopt.
std::optional<long long> ParseSigned(std::string_view text);

}  // namespace pn::terminal
