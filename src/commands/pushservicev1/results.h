#pragma once
// What the message commands share after the request: the group's output
// flags, the check of an outcome, and the "OK" and summary of a send.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/command.h"
#include "output/to_value.h"
#include "output/utilities.h"
#include "push/push_service.h"

namespace pn::commands::pushservicev1 {

namespace push = ::pn::pushservicev1;

// The group's output flags as one command run was given them, read once in
// its opening (Prepare) and handed to what prints.
struct Form {
  std::string format;  // --output as given; empty: not given
  std::string query;   // --query (JMESPath); empty: none
  // A result asked for in a chosen form: --output or --query was given.
  bool chosen() const { return !format.empty() || !query.empty(); }
  // Where notices go: standard error when a document is asked for, so that
  // standard output holds the document alone.
  std::ostream& notices() const;
};
// The format to print in: `format` as given, the table when none was.
inline std::string_view FormatOrTable(std::string_view format) { return format.empty() ? "table" : format; }
// The form `command` was given (the group's --output and --query).
Form FormOf(const cli::Command& command);
// --instance as `command` was given it; empty when not given.
std::string ChosenInstanceOf(const cli::Command& command);

// --output names json, yaml or table (any letter case), or is empty (not
// given). Anything else fails before any request: a script that asks for
// YAML must not be handed a table.
Status CheckOutputFormat(const std::string& format);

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
Result<push::Received<T>> Checked(push::Outcome<T> outcome) {
  if (!outcome) return Fail(std::move(outcome.error()));
  if (!outcome->decoded) return Fail(NotJson(outcome->response));
  return std::move(*outcome);
}

// Without --output or --query: "OK" and the summary of what was accepted.
// With either: the whole response in the chosen form, narrowed by the query.
template <class T, class Summarize>
Status PrintAccepted(output::Utilities& utils, const Form& form, const std::optional<T>& result, Summarize summarize) {
  if (!form.chosen()) {
    utils.Ok();
    if (result) return utils.PrintOutput(output::ToValue(summarize(*result)), "table", "", "");
  }
  return utils.PrintOutput(output::ToValue(result), FormatOrTable(form.format), form.query, "");
}

}  // namespace pn::commands::pushservicev1
