#pragma once
// A command of the tree: use text, descriptions, aliases, flags (local and
// persistent, i.e. inherited by sub-commands), sub-commands and an action.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/flags.h"

namespace pn::cli {

class Command;
using Action = std::function<void(Command& command, const std::vector<std::string>& args)>;
using TextFunc = std::function<std::string(const Command& command)>;

class Command {
 public:
  std::string use;
  std::string short_desc;
  std::string long_desc;
  std::string example;
  std::vector<std::string> aliases;
  bool hidden = false;
  std::string deprecated;
  bool disable_flags_in_use_line = false;
  bool is_help_command = false;
  // Words left after the flags: the help command takes them (a command
  // path); a command that acts refuses them, so that a value whose flag name
  // was forgotten is never dropped in silence.
  bool takes_args = false;
  // Added to the refusal of a stray word, e.g. the flag name likely forgotten.
  std::string stray_hint;
  Action action;
  // Replaceable renderers; sub-commands without their own use the nearest
  // ancestor's, and the parser's plain layout when none is set.
  TextFunc usage_func;
  TextFunc help_func;

  Command();
  Command(std::string use, std::string short_desc, std::string long_desc = "");

  FlagSet& Flags() { return local_; }
  FlagSet& PersistentFlags() { return persistent_; }
  const FlagSet& Flags() const { return local_; }
  const FlagSet& PersistentFlags() const { return persistent_; }

  Command& AddCommand(std::unique_ptr<Command> child);
  void SortCommands();
  bool commands_sorted() const { return sorted_; }
  const std::vector<std::unique_ptr<Command>>& commands() const { return children_; }
  Command* parent() const { return parent_; }
  Command& Root();

  std::string Name() const;  // first word of the use text
  std::string CommandPath() const;
  std::string UseLine() const;
  bool Runnable() const { return static_cast<bool>(action); }
  bool HasSubCommands() const { return !children_.empty(); }
  bool IsAvailableCommand() const;
  bool HasAvailableSubCommands() const;
  bool IsAdditionalHelpTopicCommand() const;
  std::size_t NamePadding() const;

  // Flags defined on this command (local and its own persistent ones), and
  // the persistent flags of its ancestors.
  std::vector<Flag*> LocalFlags() const;
  std::vector<Flag*> InheritedFlags() const;
  std::vector<Flag*> AllFlags() const;
  Flag* LookupFlag(std::string_view name) const;
  Flag* LookupShorthand(std::string_view letter) const;
  bool HasAvailableLocalFlags() const;
  bool HasAvailableInheritedFlags() const;

  std::string UsageString() const;
  std::string HelpString() const;

 private:
  FlagSet local_;
  FlagSet persistent_;
  std::vector<std::unique_ptr<Command>> children_;
  Command* parent_ = nullptr;
  bool sorted_ = false;
  std::size_t max_child_name_ = 0;
};

// A word an acting command does not take (it takes flags only).
struct UnexpectedArgument : ErrorDetail {
  std::string word;     // as typed
  std::string command;  // the command's name
  std::string hint;     // the command's stray_hint
};

// The parser's plain usage layout, used when no usage_func is set.
std::string DefaultUsage(const Command& command);

// Runs the tree on `args` (without the program name): finds the command,
// parses its flags, handles help, checks required flags and calls the action.
// Parser errors are printed on `err` ("Error: ..." and a hint or the usage)
// and returned; help requests print on `out` and return success. A stray
// word (UnexpectedArgument) is returned unprinted, before the required flags
// are checked: the caller words it in the user's language.
Status Execute(Command& root, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Adds the default "help [command]" sub-command to `root`.
void AddDefaultHelpCommand(Command& root, std::ostream& out, std::ostream& err);

}  // namespace pn::cli
