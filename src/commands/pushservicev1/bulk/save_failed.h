#pragma once
// --save-failed: the entries that were not accepted, written as a bulk body
// ready to send again, each exactly as it was read, in the input's own form
// (a JSON array, or JSON Lines). The file is replaced whole or not at all.
#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"
#include "commands/pushservicev1/bulk/input.h"

namespace pn::commands::pushservicev1::bulk {

// The body holding entries `positions` of `input`.
std::string FailedBody(const BulkInput& input, const std::vector<std::size_t>& positions);

Status SaveFailed(const std::string& path, const BulkInput& input, const std::vector<std::size_t>& positions);

}  // namespace pn::commands::pushservicev1::bulk
