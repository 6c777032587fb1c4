#pragma once
// The message commands, one file each; group.cpp puts them in the tree.
#include <memory>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/exit.h"
#include "cli/command.h"
#include "commands/session.h"
#include "output/utilities.h"

namespace pn::commands::pushservicev1 {

std::unique_ptr<cli::Command> GetSendMessageCommand(output::Utilities& utils, const Invocation& run);
std::unique_ptr<cli::Command> GetSendMessagesInBulkCommand(output::Utilities& utils, const Invocation& run);
std::unique_ptr<cli::Command> GetGetAppMessageStatusCommand(output::Utilities& utils, const Invocation& run);
std::unique_ptr<cli::Command> GetGetMessageCommand(output::Utilities& utils, const Invocation& run);
std::unique_ptr<cli::Command> GetReportCommand(output::Utilities& utils, const Invocation& run);
// `init`, beside the message group (init.cpp).
std::unique_ptr<cli::Command> GetInitCommand(output::Utilities& utils, const Invocation& run);

// The --dry-run flag of the send commands: its text (one catalogue entry
// for both) and whether it was given.
inline constexpr std::string_view kDryRunUsage = "Check everything and print what would be sent, without sending it.";
inline bool DryRunAsked(const cli::Command& command) {
  const cli::Flag* flag = command.LookupFlag("dry-run");
  return flag && flag->value == "true";
}

// A failure of the session's lookups (no API key found: the resource
// controller refused the session or answered with nothing) with a line
// saying so when the session renewal failed.
Status WithSessionHint(Status status);

// A command stopped by a signal, after saying what it did: it ends with
// this exit status and nothing more.
struct EndedBySignal : ErrorDetail {
  int status = 0;
};

// A runner made for its command: the flag values, the group's utilities,
// the run (its session).
template <class Runner>
std::shared_ptr<Runner> NewRunner(output::Utilities& utils, const Invocation& run) {
  auto runner = std::make_shared<Runner>();
  runner->utils = &utils;
  runner->run = &run;
  return runner;
}

// The command's action runs `runner`, which the action keeps alive. This is
// the one place where a command's error becomes "FAILED" and exit status 1,
// on the main thread once the runner has returned.
template <class Runner>
cli::Action ActionOf(std::shared_ptr<Runner> runner) {
  return [runner](cli::Command& command, const std::vector<std::string>&) {
    Status status = WithSessionHint(runner->Run(command));
    if (const auto* stopped = status ? nullptr : status.error().As<EndedBySignal>()) pn::Exit(stopped->status);
    runner->utils->HandleError(status);
  };
}

}  // namespace pn::commands::pushservicev1
