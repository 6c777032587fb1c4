#pragma once
// What the message commands share after the request: the group's output
// flags, the check of an outcome, and the "OK" and summary of a send.
#include <optional>
#include <string>

#include "base/error.h"
#include "output/to_value.h"
#include "output/utilities.h"
#include "push/push_service.h"

namespace pn::commands::pushservicev1 {

namespace push = ::pn::pushservicev1;

// The process-wide output format bound to --output; empty when not given.
extern std::string OutputFormat;
// The process-wide JMESPath query bound to --query; empty when not given.
extern std::string Query;
// The process-wide instance name bound to --instance; empty when not given.
extern std::string ChosenInstance;

// --output names json, yaml or table (any letter case), or is empty (not
// given). Anything else fails before any request: a script that asks for
// YAML must not be handed a table.
Status CheckOutputFormat(const std::string& format);

// A result asked for in a chosen form: --output or --query was given.
bool FormChosen();

// What `send` and `send-in-bulk` print in table form for an accepted message.
struct AcceptedMessage {
  std::string MessageID;
  std::string Status;
  static constexpr std::string_view kTypeName = "pushservicev1.AcceptedMessage";
  static constexpr auto Fields() {
    using push::Presence;
    return std::tuple{push::Field{"MessageID", "MessageID", &AcceptedMessage::MessageID, Presence::Always},
                      push::Field{"Status", "Status", &AcceptedMessage::Status, Presence::Always}};
  }
};

// A success answer that is not JSON (a proxy's login page, say) carries no
// result: the command cannot tell that the service did what was asked, so
// it fails instead of printing OK over nothing.
Error NotJson(const core::DetailedResponse& response);

// The outcome when the request succeeded with a result.
template <class T>
Result<push::Outcome<T>> Checked(push::Outcome<T> outcome) {
  if (!outcome.ok()) return Fail(outcome.status.error());
  if (!outcome.decoded && outcome.response) return Fail(NotJson(*outcome.response));
  return outcome;
}

// Without --output or --query: "OK" and the summary of what was accepted.
// With either: the whole response in the chosen form, narrowed by the query.
template <class T, class Summarize>
Status PrintAccepted(output::Utilities& utils, const std::optional<T>& result, Summarize summarize) {
  if (!FormChosen()) {
    OutputFormat = "table";
    utils.Ok();
    if (result) return utils.PrintOutput(output::ToValue(summarize(*result)), OutputFormat, "", "");
  }
  if (OutputFormat.empty()) OutputFormat = "table";
  return utils.PrintOutput(output::ToValue(result), OutputFormat, Query, "");
}

}  // namespace pn::commands::pushservicev1
