#pragma once
// Recognises a message body that can go to the service as it stands: it
// decodes without fault, and the service reads from its bytes the same
// members and values as from the JSON writer's form of it. Blanks, member
// order and string escapes may differ; anything the writer would change
// (a null member, an empty list, a repeated member, a number in another
// form) or that the reader checks in its own words is left to the full
// decoder. A large campaign is so checked at memory speed whatever its
// layout, and never copied into records.
#include <cstddef>
#include <string_view>

namespace pn::commands::pushservicev1::bulk {

// The length of the message body at the start of `text` when it can go as
// it stands; 0 otherwise.
std::size_t AsIsBodyLength(std::string_view text);

}  // namespace pn::commands::pushservicev1::bulk
