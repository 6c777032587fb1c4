#pragma once
// The root command "pn": builds the tree, runs it, and describes its
// top-level commands for the plug-in metadata.
#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/session.h"
#include "shell/metadata.h"

namespace pn::commands {

// Builds the tree; called once, before anything else.
void Init();
// Runs the tree on `args` (the arguments after the program name) for
// `session`. A parser error ends the process with exit status 1 after it is
// reported.
void Execute(const std::vector<std::string>& args, Session session);
// One record per sub-command of the root, sorted by name.
std::vector<shell::Command> GetCommands();

// The tree built by Init (for tests).
cli::Command& RootCommand();

}  // namespace pn::commands
