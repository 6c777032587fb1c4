/*
 * Renders command help with translated, colored section headers. MakeHelpLayout builds the headers
 * once through the given translate and color functions. RenderUsage fills them with one command's
 * name, use line, aliases, examples, sub-commands, flags and help topics, leaving out each section
 * that has nothing to show.
 */
#include "commands/help_layout.h"

#include "base/settings.h"
#include "base/strings.h"

namespace pn::commands {
namespace {

// Never shortens: text already as wide as `width` stays whole.
std::string Pad(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string Join(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) out += (i ? separator : "") + words[i];
  return out;
}

}  // namespace

std::string RenderUsage(const HelpLayout& l, const cli::Command& c) {
  std::string out = l.name + "\n  " + c.Name() + " - " + c.short_desc + "\n\n";
  // The use line is prefixed with the literal program name "orbit".
  out += l.usage + "\n  orbit " + c.UseLine();
  if (!c.aliases.empty()) {
    std::vector<std::string> names{c.Name()};
    names.insert(names.end(), c.aliases.begin(), c.aliases.end());
    out += "\n\n" + l.aliases + "\n  " + Join(names, ", ");
  }
  if (!c.example.empty()) out += "\n\n" + l.examples + "\n  " + c.example;
  if (c.HasAvailableSubCommands()) {
    out += "\n\n" + l.commands;
    for (const auto& child : c.commands())
      if (child->IsAvailableCommand())
        out += "\n  " + Pad(child->Name(), child->NamePadding()) + " " + child->short_desc;
  }
  if (c.HasAvailableLocalFlags())
    out += "\n\n" + l.flags + "\n" + std::string(TrimRight(cli::FlagUsages(c.LocalFlags()), " \n\t\r"));
  if (c.HasAvailableInheritedFlags()) {
    out += "\n\n" + l.global_flags + "\n  " + std::string(TrimRight(cli::FlagUsages(c.InheritedFlags()), " \n\t\r"));
    // The pointer to the documentation appears only together with global flags.
    out += "\n\nFor more information on supported flag values and format please visit " + l.docs_url;
  }
  bool topics = false;
  for (const auto& child : c.commands()) topics = topics || child->IsAdditionalHelpTopicCommand();
  if (topics) {
    out += "\n\n" + l.help_topics;
    for (const auto& child : c.commands())
      if (child->IsAdditionalHelpTopicCommand())
        out += "\n  " + Pad(child->CommandPath(), child->NamePadding()) + " " + child->short_desc;
  }
  if (c.HasAvailableSubCommands())
    out += "\n\nUse \"orbit " + c.CommandPath() + " command --help\" for more information about a command.";
  return out + "\n";
}

HelpLayout MakeHelpLayout(const std::function<std::string(const std::string&)>& translate,
                          const std::function<std::string(const std::string&)>& color) {
  // Each header is translated first and colored afterwards, so colored text never reaches the
  // translator.
  auto header = [&](const std::string& text) { return color(translate(text)); };
  HelpLayout l;
  l.name = header("NAME:");
  l.usage = header("USAGE:");
  l.aliases = header("ALIASES:");
  l.examples = header("EXAMPLES:");
  l.commands = header("COMMANDS:");
  l.flags = header("FLAGS:");
  l.global_flags = header("GLOBAL FLAGS:");
  l.help_topics = header("ADDITIONAL HELP TOPICS:");
  l.docs_url = Setting(settings::kDocsUrl, settings::kDocsUrlDefault);
  return l;
}

}  // namespace pn::commands
