#pragma once
// The push service command group: the "message" group and "init".
#include <memory>
#include <vector>

#include "cli/command.h"
#include "commands/session.h"
#include "output/utilities.h"

namespace pn::commands::pushservicev1 {

// The message group and the init command, in that order.
std::vector<std::unique_ptr<cli::Command>> GetPushServiceV1Command(output::Utilities& utils, const Invocation& run);

}  // namespace pn::commands::pushservicev1
