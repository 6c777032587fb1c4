#pragma once
// The message commands, one file each; group.cpp puts them in the tree.
#include <memory>
#include <vector>

#include "base/error.h"
#include "cli/command.h"
#include "output/utilities.h"

namespace pn::commands::pushservicev1 {

std::unique_ptr<cli::Command> GetSendMessageCommand(output::Utilities& utils);
std::unique_ptr<cli::Command> GetSendMessagesInBulkCommand(output::Utilities& utils);
std::unique_ptr<cli::Command> GetGetAppMessageStatusCommand(output::Utilities& utils);
std::unique_ptr<cli::Command> GetGetMessageCommand(output::Utilities& utils);

// A runner made for its command: the flag values, the group's utilities.
template <class Runner>
std::shared_ptr<Runner> NewRunner(output::Utilities& utils) {
  auto runner = std::make_shared<Runner>();
  runner->utils = &utils;
  return runner;
}

// The command's action runs `runner`, which the action keeps alive. This is
// the one place where a command's error becomes "FAILED" and exit status 1,
// on the main thread once the runner has returned.
template <class Runner>
cli::Action ActionOf(std::shared_ptr<Runner> runner) {
  return [runner](cli::Command& command, const std::vector<std::string>&) {
    runner->utils->HandleError(runner->Run(command));
  };
}

}  // namespace pn::commands::pushservicev1
