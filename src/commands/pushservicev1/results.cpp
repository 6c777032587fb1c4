/*
 * Reads the group's output flags off a parsed command, checks --output before any request, and
 * builds the error for a success answer that is not JSON. FlagValue gives an empty string for a
 * flag the command does not define, so a missing flag reads the same as one not given, and the
 * format "table" is then used.
 */
#include "commands/pushservicev1/results.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "base/edit_distance.h"
#include "base/quote.h"
#include "base/strings.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1 {

namespace {

std::string FlagValue(const cli::Command& command, std::string_view name) {
  const cli::Flag* flag = command.LookupFlag(name);
  return flag ? flag->value : std::string();
}

}  // namespace

Form FormOf(const cli::Command& command) { return Form{FlagValue(command, "output"), FlagValue(command, "query")}; }

// With json or yaml chosen, notices go to standard error so that standard output holds the
// document alone; otherwise they go to standard output.
std::ostream& Form::notices() const { return output::IsDocumentFormat(format) ? std::cerr : std::cout; }

std::string ChosenInstanceOf(const cli::Command& command) { return FlagValue(command, "instance"); }

Status CheckOutputFormat(const std::string& format) {
  static constexpr std::array<std::string_view, 3> kFormats = {"json", "yaml", "table"};
  const std::string lower = AsciiLower(format);
  // Letter case is ignored, so "JSON" passes; an empty format means not given.
  if (format.empty() || std::find(kFormats.begin(), kFormats.end(), lower) != kFormats.end()) return {};
  // Finds the nearest of the three names to the format as typed, within a limit of 2; "yml" gives
  // "yaml". An empty result means that none is close, and the message then has no suggestion.
  std::string_view nearest = Nearest(format, kFormats, 2);
  if (nearest.empty())
    return Fail(i18n::Tr("--output: unknown format {{.Format}}; use json, yaml or table", {{"Format", Quote(format)}}));
  return Fail(i18n::Tr("--output: unknown format {{.Format}} (did you mean {{.Nearest}}?); use json, yaml or table",
                       {{"Format", Quote(format)}, {"Nearest", Quote(nearest)}}));
}

Error NotJson(const core::DetailedResponse& response) {
  // A missing Content-Type header shows up as an empty quoted type.
  std::string type = response.GetHeaders().Get("Content-Type").value_or("");
  return Error("The push service answered with status " + std::to_string(response.GetStatusCode()) +
               " and content type \"" + type + "\" instead of JSON.");
}

}  // namespace pn::commands::pushservicev1
