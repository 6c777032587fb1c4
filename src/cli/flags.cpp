/*
 * Stores a command's flags and formats their listing. A value is set only through Set, which marks
 * the flag as given and mirrors the value into the bound string. Lookups scan in insertion order
 * and return the first match, and the listing turns back-quoted usage words into value
 * placeholders.
 */
#include "cli/flags.h"

#include <algorithm>

namespace pn::cli {

void Flag::Set(std::string v) {
  value = std::move(v);
  changed = true;
  if (bound) *bound = value;
}

Flag& FlagSet::AddString(std::string name, std::string usage, std::string* bind) {
  auto flag = std::make_unique<Flag>();
  flag->name = std::move(name);
  flag->usage = std::move(usage);
  flag->bound = bind;
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

// Switches start at "false"; parsing turns a given switch into "true".
Flag& FlagSet::AddBool(std::string name, std::string shorthand, std::string usage) {
  auto flag = std::make_unique<Flag>();
  flag->name = std::move(name);
  flag->shorthand = std::move(shorthand);
  flag->usage = std::move(usage);
  flag->is_bool = true;
  flag->default_value = "false";
  flag->value = "false";
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

Flag* FlagSet::Lookup(std::string_view name) const {
  for (const auto& f : flags_)
    if (f->name == name) return f.get();
  return nullptr;
}

Flag* FlagSet::LookupShorthand(std::string_view letter) const {
  for (const auto& f : flags_)
    if (!f->shorthand.empty() && f->shorthand == letter) return f.get();
  return nullptr;
}

std::vector<Flag*> FlagSet::Sorted() const {
  std::vector<Flag*> out;
  for (const auto& f : flags_) out.push_back(f.get());
  std::sort(out.begin(), out.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return out;
}

bool FlagSet::HasVisible() const {
  return std::any_of(flags_.begin(), flags_.end(), [](const auto& f) { return !f->hidden; });
}

// Only the first pair of back quotes counts: usage "the `region` to use" gives {"region", "the
// region to use"}, and a lone back quote stays as text.
std::pair<std::string, std::string> UnquoteUsage(const Flag& flag) {
  const std::string& usage = flag.usage;
  auto open = usage.find('`');
  if (open != std::string::npos) {
    auto close = usage.find('`', open + 1);
    if (close != std::string::npos) {
      std::string name = usage.substr(open + 1, close - open - 1);
      return {name, usage.substr(0, open) + name + usage.substr(close + 1)};
    }
  }
  return {flag.is_bool ? "" : "string", usage};
}

std::string FlagUsages(const std::vector<Flag*>& flags) {
  struct Line {
    std::string head, usage;
  };
  std::vector<Line> lines;
  std::size_t widest = 0;
  for (const Flag* f : flags) {
    if (f->hidden) continue;
    Line line;
    // Lines keep the order of `flags`, and hidden flags are skipped.
    line.head = f->shorthand.empty() ? "      --" + f->name : "  -" + f->shorthand + ", --" + f->name;
    auto [placeholder, usage] = UnquoteUsage(*f);
    if (!placeholder.empty()) line.head += " " + placeholder;
    line.usage = usage;
    // Switches and flags without a default show no default.
    if (!f->is_bool && !f->default_value.empty()) line.usage += " (default \"" + f->default_value + "\")";
    widest = std::max(widest, line.head.size());
    lines.push_back(std::move(line));
  }
  std::string out;
  for (const Line& line : lines) {
    out += line.head;
    // Each usage starts three blanks past the widest head. With "  -h, --help" (12 columns) and "
    // --region string" (21), the help line gets 12 blanks.
    out.append(widest - line.head.size() + 3, ' ');
    out += line.usage;
    out += '\n';
  }
  return out;
}

}  // namespace pn::cli
