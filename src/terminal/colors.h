#pragma once
// The process-wide colour decision and the named colours of the system.
// Colouring is decided once, on first use or by InitColorSupport, from the
// ORBIT_COLOR / ZORVAN_COLOR and NO_COLOR variables, UserAskedForColors and whether
// standard output is a terminal.
#include <initializer_list>
#include <string>
#include <string_view>

namespace pn::terminal {

// True when standard output was an interactive terminal when first asked.
bool TerminalSupportsColors();
// The embedding program's colour preference: "true", "false" or empty.
extern std::string UserAskedForColors;

// The first non-empty of ORBIT_COLOR and ZORVAN_COLOR, else empty.
std::string EnvColor();

// Whether colours are to be used, from EnvColor, NO_COLOR (when set and not
// empty it turns them off unless EnvColor is set), UserAskedForColors and
// TerminalSupportsColors (exact, case-sensitive comparisons).
bool ColorsEnabled();
// Evaluates ColorsEnabled and switches colouring on or off for the process.
void InitColorSupport();
// Overrides the decision (tests, embedding programs).
void SetColorsEnabled(bool enabled);

// ESC[<attrs>m text ESC[0m when colouring is on, else the text unchanged.
std::string Colorize(std::string_view text, std::initializer_list<int> attributes);
// The text with every ANSI colour or erase-line sequence removed.
std::string Decolorize(std::string_view text);

std::string HeaderColor(std::string_view text);              // bold
std::string FailureColor(std::string_view text);             // red, bold
std::string SuccessColor(std::string_view text);             // green, bold
std::string EntityNameColor(std::string_view text);          // cyan, bold
std::string PromptColor(std::string_view text);              // cyan, bold
std::string TableContentHeaderColor(std::string_view text);  // cyan, bold
std::string WarningColor(std::string_view text);             // magenta, bold

}  // namespace pn::terminal
