#pragma once
// The plug-in's help and usage layout, shared by every command of the tree.
#include <functional>
#include <string>

#include "cli/command.h"

namespace pn::commands {

struct HelpLayout {
  // Section headers, already translated and coloured.
  std::string name, usage, aliases, examples, commands, flags, global_flags, help_topics;
  std::string docs_url;  // documentation address shown under global flags
};

// The usage text of `command` in the plug-in's layout.
std::string RenderUsage(const HelpLayout& layout, const cli::Command& command);

// Headers translated with `translate` and coloured with `color`, once.
HelpLayout MakeHelpLayout(const std::function<std::string(const std::string&)>& translate,
                          const std::function<std::string(const std::string&)>& color);

}  // namespace pn::commands
