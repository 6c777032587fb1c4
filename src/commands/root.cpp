#include "commands/root.h"

#include <iostream>
#include <memory>

#include "base/quote.h"
#include "commands/help_layout.h"
#include "commands/pushservicev1/group.h"
#include "i18n/i18n.h"
#include "output/utilities.h"
#include "terminal/colors.h"

namespace pn::commands {
namespace {

// The tree lives until the process ends and is never destroyed: tearing it
// down at exit touches pages of destructor code that nothing else uses, and
// every command pays for that. Init replaces (and frees) a previous tree.
std::unique_ptr<output::Utilities>& utils = *new std::unique_ptr<output::Utilities>;
std::unique_ptr<Invocation>& invocation = *new std::unique_ptr<Invocation>;
std::unique_ptr<cli::Command>& root = *new std::unique_ptr<cli::Command>;
HelpLayout& layout = *new HelpLayout;

// Sub-commands are listed by name at every level.
void SortTree(cli::Command& command) {
  command.SortCommands();
  for (const auto& child : command.commands()) SortTree(*child);
}

// The parser's refusal of a stray word, in the user's language.
Error Worded(const Error& error) {
  const auto* stray = error.As<cli::UnexpectedArgument>();
  if (!stray) return error;
  std::string message = i18n::Tr("unexpected argument {{.Argument}}: {{.Command}} takes flags only",
                                 {{"Argument", Quote(stray->word)}, {"Command", stray->command}});
  if (!stray->hint.empty()) message += " " + stray->hint;
  return Error::With(message, *stray);
}

}  // namespace

void Init() {
  utils = output::NewStdUtils();
  invocation = std::make_unique<Invocation>();
  root =
      std::make_unique<cli::Command>("pn command [arguments...]", i18n::Tr("Manage Orbit Push Notifications Service."),
                                     i18n::Tr("Commands to manage Orbit Push Notifications Service."));
  for (auto& command : pushservicev1::GetPushServiceV1Command(*utils, *invocation))
    root->AddCommand(std::move(command));
  cli::AddDefaultHelpCommand(*root, std::cout, std::cerr);
  SortTree(*root);
  for (const auto& child : root->commands())
    if (child->Name() == "help") child->hidden = true;
  layout = MakeHelpLayout([](const std::string& text) { return i18n::Tr(text); },
                          [](const std::string& text) { return terminal::HeaderColor(text); });
  root->usage_func = [](const cli::Command& command) { return RenderUsage(layout, command); };
  root->help_func = [](const cli::Command& command) { return command.UsageString(); };
}

void Execute(const std::vector<std::string>& args, Session session) {
  invocation->session = std::move(session);
  if (auto status = cli::Execute(*root, args, std::cout, std::cerr); !status)
    utils->HandleError(Worded(status.error()));
}

std::vector<shell::Command> GetCommands() {
  if (!root->commands_sorted()) root->SortCommands();
  std::vector<shell::Command> records;
  for (const auto& child : root->commands()) {
    shell::Command record;
    record.Namespace = root->Name();
    record.Name = child->Name();
    if (!child->aliases.empty()) record.Aliases = child->aliases;
    record.Description = child->short_desc;
    record.Usage = child->use;
    records.push_back(std::move(record));
  }
  return records;
}

cli::Command& RootCommand() { return *root; }

}  // namespace pn::commands
