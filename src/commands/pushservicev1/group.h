#pragma once
// The push service command group: the "message" group and "init".
#include <functional>
#include <memory>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace pn::commands::pushservicev1 {

using ErrorHandler = std::function<void(const Error&)>;

// The message group and the init command, in that order.
std::vector<std::unique_ptr<cli::Command>> GetPushServiceV1Command(ErrorHandler handle_error);

}  // namespace pn::commands::pushservicev1
