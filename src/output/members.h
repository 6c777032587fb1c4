#pragma once
// Object members as a reader decoding into a map keeps them: one per key,
// the last of equal keys winning, in byte order of the keys.
#include <vector>

#include "base/json/value.h"

namespace pn::output {

std::vector<const json::Member*> UniqueMembers(const json::Object& members);

}  // namespace pn::output
