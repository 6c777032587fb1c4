// Finding the command of an argument list, parsing its flags and running it.
#include <algorithm>
#include <cctype>

#include "base/control_escape.h"
#include "base/edit_distance.h"
#include "base/strings.h"
#include "cli/command.h"
#include "cli/quote.h"

namespace pn::cli {
namespace {

// A flag word that takes the next word as its value ("--name value").
bool TakesSeparateValue(const Command& c, const std::string& word) {
  // Unknown long flags count as taking a value too, since only a flag known to be a switch is
  // excluded; "--name=value" carries its own.
  if (word.rfind("--", 0) == 0) {
    if (word.find('=') != std::string::npos) return false;
    const Flag* f = c.LookupFlag(word.substr(2));
    return !(f && f->is_bool);
  }
  // Only a lone shorthand letter such as "-r" can take the next word, and an unknown letter is
  // assumed to; grouped letters like "-hr" never do here.
  if (word.size() == 2 && word[0] == '-' && word[1] != '-') {
    const Flag* f = c.LookupShorthand(word.substr(1));
    return !(f && f->is_bool);
  }
  return false;
}

// The words of `args` that are not flags or flag values.
std::vector<std::string> StripFlags(const Command& c, std::vector<std::string> args) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    // Everything after "--" is left for the command, so it never names a sub-command.
    if (s == "--") break;
    if (TakesSeparateValue(c, s)) {
      // When at most one word follows a flag that takes a value, no command word can remain, so
      // the scan stops.
      if (args.size() - i - 1 <= 1) break;  // the last word is the value
      ++i;
      continue;
    }
    // Words starting with '-' that take no value (switches, "--x=y", grouped letters) are skipped,
    // and so are empty words.
    if (!s.empty() && s[0] != '-') words.push_back(s);
  }
  return words;
}

// `args` without the first occurrence of the command word `word`.
std::vector<std::string> WithoutWord(const Command& c, const std::vector<std::string>& args, const std::string& word) {
  std::vector<std::string> out;
  bool removed = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    // Before the removal, "--" and everything after it are copied unchanged; after the removal,
    // every later word is copied as it is.
    if (!removed && s == "--") {
      out.insert(out.end(), args.begin() + static_cast<long>(i), args.end());
      return out;
    }
    // A flag's value is copied with its flag, so that a value equal to the command word is not
    // removed in its place: {"--name", "send", "send"} loses only the last "send".
    if (!removed && TakesSeparateValue(c, s) && i + 1 < args.size()) {
      out.push_back(s);
      out.push_back(args[++i]);
      continue;
    }
    if (!removed && s == word) {
      removed = true;
      continue;
    }
    out.push_back(s);
  }
  return out;
}

Command* FindChild(const Command& c, const std::string& word) {
  for (const auto& child : c.commands()) {
    if (child->Name() == word) return child.get();
    if (std::find(child->aliases.begin(), child->aliases.end(), word) != child->aliases.end()) return child.get();
  }
  return nullptr;
}

// Lists visible children whose name, compared without ASCII case, is within edit distance 2 of the
// typed word or starts with it: "mesage" and "mess" both suggest "message".
std::string Suggestions(const Command& c, const std::string& typed) {
  const std::string lower = AsciiLower(typed);
  std::string out;
  for (const auto& child : c.commands()) {
    if (!child->IsAvailableCommand()) continue;
    std::string name = child->Name();
    const std::string name_lower = AsciiLower(name);
    bool near = EditDistance(lower, name_lower, 2) <= 2;
    if (near || name_lower.rfind(lower, 0) == 0) out += "\t" + name + "\n";
  }
  return out.empty() ? "" : "\n\nDid you mean this?\n" + out;
}

// The group whose commands a word did not name.
struct UnknownCommand : ErrorDetail {
  std::string path;
};

struct Found {
  Command* command;
  std::vector<std::string> args;
};

// Descends one level per command word, stripping flags with the current command's definitions.
// E.g. with children message and send, {"--x", "v", "message", "send", "-h"} ends at send with
// {"--x", "v", "-h"}.
Result<Found> Find(Command& root, const std::vector<std::string>& args) {
  Command* c = &root;
  std::vector<std::string> rest = args;
  while (true) {
    auto words = StripFlags(*c, rest);
    if (words.empty()) break;
    Command* next = FindChild(*c, words[0]);
    // A word that names no child stops the descent and stays in the argument list for the checks
    // below.
    if (!next) break;
    rest = WithoutWord(*c, rest, words[0]);
    c = next;
  }
  // A group that only dispatches (the root, `message`) rejects a word that
  // names none of its commands; runnable commands take words as arguments.
  if (c->HasSubCommands() && !c->Runnable()) {
    auto words = StripFlags(*c, rest);
    if (!words.empty()) {
      UnknownCommand unknown;
      unknown.path = c->CommandPath();
      return Fail(Error::With(
          "unknown command " + Quote(words[0]) + " for " + Quote(unknown.path) + Suggestions(*c, words[0]), unknown));
    }
  }
  return Found{c, rest};
}

// Switches accept only the listed spellings and store them as "true" or "false"; other flags take
// any text, empty included.
Status SetFlag(Flag& f, const std::string& value, const std::string& shown) {
  if (f.is_bool) {
    static const std::vector<std::string> yes = {"1", "t", "T", "TRUE", "true", "True"};
    static const std::vector<std::string> no = {"0", "f", "F", "FALSE", "false", "False"};
    bool is_yes = std::find(yes.begin(), yes.end(), value) != yes.end();
    bool is_no = std::find(no.begin(), no.end(), value) != no.end();
    if (!is_yes && !is_no)
      return Fail("invalid argument " + Quote(value) + " for " + Quote(shown) + " flag: parsing " + Quote(value) +
                  ": invalid syntax");
    f.Set(is_yes ? "true" : "false");
    return {};
  }
  f.Set(value);
  return {};
}

std::string Shown(const Flag& f) { return f.shorthand.empty() ? "--" + f.name : "-" + f.shorthand + ", --" + f.name; }

// Parses the flags of `c` out of `args`; returns the remaining words.
Result<std::vector<std::string>> ParseFlags(Command& c, const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (s.size() < 2 || s[0] != '-') {
      positional.push_back(s);
      continue;
    }
    if (s[1] == '-') {
      std::string body = s.substr(2);
      if (body.empty() || body[0] == '-' || body[0] == '=') return Fail("bad flag syntax: " + EscapeControls(s));
      auto eq = body.find('=');
      std::string name = body.substr(0, eq);
      Flag* f = c.LookupFlag(name);
      if (!f) return Fail("unknown flag: --" + EscapeControls(name));
      if (eq != std::string::npos) {
        PN_CHECK(SetFlag(*f, body.substr(eq + 1), Shown(*f)));
      } else if (f->is_bool) {
        f->Set("true");
      } else if (i + 1 < args.size()) {
        // The next word becomes the value even when it starts with '-', so "--name --help" sets
        // name to "--help".
        f->Set(args[++i]);
      } else {
        return Fail("flag needs an argument: " + EscapeControls(s));
      }
      continue;
    }
    // One or more shorthand letters: "-h", "-hx", "-xVALUE", "-x=VALUE".
    std::string letters = s.substr(1);
    // E.g. "-hx", with -h a switch and -x taking a value, sets help, then takes x's value from the
    // next word; "-xab" gives x the value "ab".
    for (std::size_t k = 0; k < letters.size(); ++k) {
      std::string letter = letters.substr(k, 1);
      Flag* f = c.LookupShorthand(letter);
      if (!f) return Fail("unknown shorthand flag: '" + EscapeControls(letter) + "' in " + EscapeControls(s));
      std::string rest = letters.substr(k + 1);
      if (!rest.empty() && rest[0] == '=') {
        PN_CHECK(SetFlag(*f, rest.substr(1), Shown(*f)));
        // An explicit "=value" ends the group, for switches too, which SetFlag then checks.
        break;
      }
      if (f->is_bool) {
        f->Set("true");
        continue;
      }
      if (!rest.empty()) {
        f->Set(rest);
      } else if (i + 1 < args.size()) {
        f->Set(args[++i]);
      } else {
        return Fail("flag needs an argument: '" + EscapeControls(letter) + "' in " + EscapeControls(s));
      }
      break;
    }
  }
  return positional;
}

// Checks the required flags of the command and of its ancestors; missing names are joined as "a",
// "b" inside the message.
Status RequiredFlagsGiven(const Command& c) {
  std::string missing;
  for (const Flag* f : c.AllFlags()) {
    if (!f->required || f->changed) continue;
    if (!missing.empty()) missing += "\", \"";
    missing += f->name;
  }
  if (missing.empty()) return {};
  return Fail("required flag(s) \"" + missing + "\" not set");
}

// Words after the flags of a command that takes none.
Status NoStrayWords(const Command& c, const std::vector<std::string>& positional) {
  // Only the first stray word is reported; the help command and commands marked takes_args receive
  // their words.
  if (positional.empty() || c.takes_args || c.is_help_command) return {};
  UnexpectedArgument detail;
  detail.word = positional.front();
  detail.command = c.Name();
  detail.hint = c.stray_hint;
  std::string message = "unexpected argument " + Quote(detail.word) + ": " + detail.command + " takes flags only";
  if (!detail.hint.empty()) message += " " + detail.hint;
  return Fail(Error::With(message, std::move(detail)));
}

}  // namespace

// Help is answered before stray words and required flags are checked, so "-h" works on any
// command. A command without an action always prints its help and succeeds.
Status Execute(Command& root, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto found = Find(root, args);
  if (!found) {
    err << "Error: " << found.error().message() << "\n";
    const auto* unknown = found.error().As<UnknownCommand>();
    // The hint names the group that did not know the word, else the root.
    err << "Run '" << (unknown ? unknown->path : root.CommandPath()) << " --help' for usage.\n";
    return Fail(found.error());
  }
  Command& c = *found->command;
  auto positional = ParseFlags(c, found->args);
  if (!positional) {
    err << "Error: " << positional.error().message() << "\n";
    err << c.UsageString() << "\n";
    return Fail(positional.error());
  }
  const Flag* help = c.LookupFlag("help");
  // "--help=false" leaves the flag changed but not true, so the command runs.
  if ((help && help->changed && help->value == "true") || !c.Runnable()) {
    out << c.HelpString();
    return {};
  }
  PN_CHECK(NoStrayWords(c, *positional));
  if (auto required = RequiredFlagsGiven(c); !required) {
    err << "Error: " << required.error().message() << "\n";
    err << c.UsageString() << "\n";
    return required;
  }
  c.action(c, *positional);
  return {};
}

void AddDefaultHelpCommand(Command& root, std::ostream& out, std::ostream& err) {
  auto help = std::make_unique<Command>("help [command]", "Help about any command",
                                        "Help provides help for any command in the application.\nSimply type " +
                                            root.Name() + " help [path to command] for full details.");
  help->is_help_command = true;
  // Keeps references to the root and both streams, so they must outlive every run of the tree. No
  // words give the root's help, and a path a group rejects prints the root usage instead.
  help->action = [&root, &out, &err](Command&, const std::vector<std::string>& words) {
    auto found = Find(root, words);
    if (!found) {
      err << "Unknown help topic " << BackQuoteList(words) << "\n";
      err << root.UsageString();
      return;
    }
    out << found->command->HelpString();
  };
  root.AddCommand(std::move(help));
}

}  // namespace pn::cli
