/*
 * Keeps the command tree and answers questions about it for the parser and the help renderers.
 * Each command owns its children and points to its parent, so paths, inherited flags and renderers
 * are found by walking toward the root. Flag lookups try the local set first, then the persistent
 * sets of this command and of each ancestor, nearest first.
 */
#include "cli/command.h"

#include <algorithm>
#include <cctype>

namespace pn::cli {

// Every command gets its own local -h/--help switch; its usage text gets the command name only
// when the flags are listed.
Command::Command() { local_.AddBool("help", "h", "help for "); }

Command::Command(std::string u, std::string s, std::string l) : Command() {
  use = std::move(u);
  short_desc = std::move(s);
  long_desc = std::move(l);
}

// Path, flag and renderer lookups walk this parent pointer. The widest child name is kept for
// NamePadding, and sorted_ is cleared until SortCommands runs again.
Command& Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  max_child_name_ = std::max(max_child_name_, child->Name().size());
  children_.push_back(std::move(child));
  sorted_ = false;
  return *children_.back();
}

// Stable, so children with equal names keep the order they were added in.
void Command::SortCommands() {
  std::stable_sort(children_.begin(), children_.end(),
                   [](const auto& a, const auto& b) { return a->Name() < b->Name(); });
  sorted_ = true;
}

Command& Command::Root() { return parent_ ? parent_->Root() : *this; }

std::string Command::Name() const {
  auto blank = use.find(' ');
  return blank == std::string::npos ? use : use.substr(0, blank);
}

std::string Command::CommandPath() const { return parent_ ? parent_->CommandPath() + " " + Name() : Name(); }

// E.g. parent path "a b" and use "c <id>" give "a b c <id> [flags]". " [flags]" is added only when
// a visible local or inherited flag exists, and only once.
std::string Command::UseLine() const {
  std::string line = parent_ ? parent_->CommandPath() + " " + use : use;
  if (disable_flags_in_use_line) return line;
  bool has_flags = HasAvailableLocalFlags() || HasAvailableInheritedFlags();
  if (has_flags && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

bool Command::IsAvailableCommand() const {
  if (hidden || !deprecated.empty()) return false;
  if (parent_ && is_help_command) return false;
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(children_.begin(), children_.end(), [](const auto& c) { return c->IsAvailableCommand(); });
}

// A help topic is a visible, non-runnable command whose children are all unavailable or topics
// themselves. A leaf with neither action nor children qualifies, since all_of holds on an empty
// list.
bool Command::IsAdditionalHelpTopicCommand() const {
  if (Runnable() || !deprecated.empty() || hidden) return false;
  return std::all_of(children_.begin(), children_.end(),
                     [](const auto& c) { return !c->IsAvailableCommand() || c->IsAdditionalHelpTopicCommand(); });
}

// Names are padded to the widest sibling name, but never below 11 columns; a root has no siblings
// and gets 11.
std::size_t Command::NamePadding() const {
  constexpr std::size_t kMin = 11;
  if (!parent_) return kMin;
  return std::max(kMin, parent_->max_child_name_);
}

std::vector<Flag*> Command::LocalFlags() const {
  // The help flag's text names the command, which may be renamed after
  // construction (use text set field by field).
  if (Flag* help = local_.Lookup("help")) help->usage = "help for " + Name();
  std::vector<Flag*> out = local_.Sorted();
  for (Flag* f : persistent_.Sorted()) out.push_back(f);
  std::sort(out.begin(), out.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return out;
}

std::vector<Flag*> Command::InheritedFlags() const {
  std::vector<Flag*> out;
  for (const Command* c = parent_; c; c = c->parent_)
    for (Flag* f : c->persistent_.Sorted())
      if (!LookupFlag(f->name) || LookupFlag(f->name) == f) out.push_back(f);
  std::sort(out.begin(), out.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return out;
}

std::vector<Flag*> Command::AllFlags() const {
  std::vector<Flag*> out = LocalFlags();
  for (Flag* f : InheritedFlags()) out.push_back(f);
  return out;
}

Flag* Command::LookupFlag(std::string_view name) const {
  if (Flag* f = local_.Lookup(name)) return f;
  for (const Command* c = this; c; c = c->parent_)
    if (Flag* f = c->persistent_.Lookup(name)) return f;
  return nullptr;
}

Flag* Command::LookupShorthand(std::string_view letter) const {
  if (Flag* f = local_.LookupShorthand(letter)) return f;
  for (const Command* c = this; c; c = c->parent_)
    if (Flag* f = c->persistent_.LookupShorthand(letter)) return f;
  return nullptr;
}

bool Command::HasAvailableLocalFlags() const { return local_.HasVisible() || persistent_.HasVisible(); }

bool Command::HasAvailableInheritedFlags() const {
  auto inherited = InheritedFlags();
  return std::any_of(inherited.begin(), inherited.end(), [](const Flag* f) { return !f->hidden; });
}

std::string Command::UsageString() const {
  for (const Command* c = this; c; c = c->parent_)
    if (c->usage_func) return c->usage_func(*this);
  return DefaultUsage(*this);
}

std::string Command::HelpString() const {
  for (const Command* c = this; c; c = c->parent_)
    if (c->help_func) return c->help_func(*this);
  // Without a renderer, a command that runs or groups others shows its usage. Any other command
  // shows its long description, else the short one, with trailing white space trimmed.
  if (Runnable() || HasSubCommands()) return UsageString();
  std::string text = long_desc.empty() ? short_desc : long_desc;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text + "\n  ";
}

std::string DefaultUsage(const Command& c) {
  std::string out = "Usage:\n  " + c.UseLine();
  if (c.HasAvailableSubCommands()) {
    out += "\n\nAvailable Commands:";
    for (const auto& child : c.commands()) {
      if (!child->IsAvailableCommand()) continue;
      std::string name = child->Name();
      name.resize(std::max(name.size(), child->NamePadding()), ' ');
      out += "\n  " + name + " " + child->short_desc;
    }
  }
  if (c.HasAvailableLocalFlags()) out += "\n\nFlags:\n" + FlagUsages(c.LocalFlags());
  if (c.HasAvailableInheritedFlags()) out += "\n\nGlobal Flags:\n" + FlagUsages(c.InheritedFlags());
  return out + "\n";
}

}  // namespace pn::cli
