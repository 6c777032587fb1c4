#pragma once
// A file that could not be decoded is kept before it is repaired, so that
// nothing in it (a login session) is lost.
#include <string>
#include <string_view>

#include "base/error.h"

namespace pn::hostconfig {

// Writes `bytes`, the content read from `path`, to a new file beside it named
// "<name>.damaged-<UTC time>" (with "-2", "-3", ... when that exists), with
// the mode of `path`. Returns the new file's path.
Result<std::string> KeepDamagedCopy(const std::string& path, std::string_view bytes);

}  // namespace pn::hostconfig
