#pragma once
// Recognises a message body that is already in the exact form the JSON
// writer gives it (compact, members in field order, nothing the writer
// would drop or escape differently). Such a body goes out as it was read,
// so a large campaign is checked at memory speed and never copied into
// records. Anything else is left to the full decoder.
#include <cstddef>
#include <string_view>

namespace pn::commands::pushservicev1::bulk {

// The length of the message body at the start of `text` when it is in
// written form and decodes without fault; 0 otherwise.
std::size_t WrittenBodyLength(std::string_view text);

}  // namespace pn::commands::pushservicev1::bulk
