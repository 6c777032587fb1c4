/*
 * Decides once per process whether to colour output, caches the answer in colors_on, and wraps
 * text in ANSI SGR sequences. Colorize makes that decision on first use unless InitColorSupport or
 * SetColorsEnabled ran before it. The named colour helpers all go through Colorize.
 */
#include "terminal/colors.h"

#include <re2/re2.h>
#include <unistd.h>

#include <optional>

#include "base/settings.h"

namespace pn::terminal {
namespace {

// Decided on first use so that runs that never colour pay nothing.
std::optional<bool> colors_on;

// Unset and empty variables both read as empty.
std::string NonEmpty(const char* name) { return pn::Getenv(name).value_or(""); }

}  // namespace

std::string UserAskedForColors;

bool TerminalSupportsColors() {
  static const bool is_terminal = isatty(STDOUT_FILENO) == 1;
  return is_terminal;
}

std::string EnvColor() {
  std::string value = NonEmpty("ORBIT_COLOR");
  return value.empty() ? NonEmpty("ZORVAN_COLOR") : value;
}

bool ColorsEnabled() {
  const std::string env = EnvColor();
  if (env == "false") return false;
  // The common switch of command-line tools, below the tool's own setting.
  if (env.empty() && !NonEmpty("NO_COLOR").empty()) return false;
  // Precedence: EnvColor "false" wins, then NO_COLOR when EnvColor is empty, then
  // UserAskedForColors "false" unless EnvColor is "true". Spellings such as "TRUE" match none of
  // these and fall through to the terminal check.
  if (UserAskedForColors == "false" && env != "true") return false;
  if (UserAskedForColors == "true" || env == "true") return true;
  return TerminalSupportsColors();
}

void InitColorSupport() { colors_on = ColorsEnabled(); }

void SetColorsEnabled(bool enabled) { colors_on = enabled; }

std::string Colorize(std::string_view text, std::initializer_list<int> attributes) {
  if (!colors_on) InitColorSupport();
  if (!*colors_on) return std::string(text);
  // Attributes are joined with ';', so {31, 1} gives ESC[31;1m before the text and ESC[0m after
  // it.
  std::string out = "\x1b[";
  bool first = true;
  for (int a : attributes) {
    if (!first) out += ';';
    out += std::to_string(a);
    first = false;
  }
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

std::string Decolorize(std::string_view text) {
  // Matches ESC [ with at most two parameters of one or two digits each, then a closing m or K.
  static const RE2 pattern("\x1B\\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]");
  std::string out(text);
  RE2::GlobalReplace(&out, pattern, "");
  return out;
}

std::string HeaderColor(std::string_view text) { return Colorize(text, {1}); }
std::string FailureColor(std::string_view text) { return Colorize(text, {31, 1}); }
std::string SuccessColor(std::string_view text) { return Colorize(text, {32, 1}); }
std::string EntityNameColor(std::string_view text) { return Colorize(text, {36, 1}); }
std::string PromptColor(std::string_view text) { return Colorize(text, {36, 1}); }
std::string TableContentHeaderColor(std::string_view text) { return Colorize(text, {36, 1}); }
std::string WarningColor(std::string_view text) { return Colorize(text, {35, 1}); }

}  // namespace pn::terminal
