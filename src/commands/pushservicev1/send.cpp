// `message send`: one message, with optional settings and target.
#include "base/control_escape.h"
#include "commands/pushservicev1/commands.h"
#include "commands/pushservicev1/json_input.h"
#include "commands/pushservicev1/prepare.h"
#include "commands/pushservicev1/results.h"
#include "commands/pushservicev1/sender.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1 {
namespace {

// Message, Settings and Target hold the raw JSON text of their flags. Run dereferences both utils
// and run, so both must be set before it is called.
struct SendMessageCommandRunner {
  std::string Message, Settings, Target;
  output::Utilities* utils = nullptr;
  const Invocation* run = nullptr;

  // options is filled only by read_inputs, which is handed to Prepare as its check. The GUID is
  // set after Prepare returns. A dry run then prints the request body; otherwise the message is
  // sent and the accepted row printed.
  Status Run(cli::Command& command) {
    push::SendMessageOptions options;
    // The inputs are read and checked before any request is made.
    auto read_inputs = [&] { return ReadInputs(command, options); };
    // A dry run prints a document alone, which a script may read.
    const bool dry_run = DryRunAsked(command);
    // The progress text is empty on a dry run, so nothing is shown alongside the printed document.
    PN_TRY(Prepared prepared, Prepare(command, *utils, run->session,
                                      {.progress = dry_run ? "" : "Sending message...", .check = read_inputs}));
    // Any failure to find the application ID ends the command with kAppIDNotFound before the body
    // is built or sent.
    PN_TRY(std::string guid, prepared.ApplicationId(kAppIDNotFound));
    options.SetApplicationID(guid);
    if (dry_run) {
      // What would go out, as a document even without --output.
      PN_TRY(json::Value body, push::SendMessageRequestBody(options));
      const Form& form = prepared.form;
      // A format that IsDocumentFormat rejects, such as a table, is replaced by "json". A format
      // it accepts is kept, along with the query.
      return utils->PrintOutput(output::ToValue(body), output::IsDocumentFormat(form.format) ? form.format : "json",
                                form.query, "");
    }
    // A failed send returns its error here, before anything is printed.
    PN_TRY(auto reply, Checked(SendMessageSender::Send(*prepared.client, options)));
    // id is empty when the reply has no result or the result has no MessageID. The same value
    // feeds both the printed row and the failure message.
    std::string id = reply.result ? reply.result->MessageID.value_or("") : "";
    // The model argument is ignored: the row is built from id, with the fixed status "Accepted".
    Status printed = PrintAccepted(*utils, prepared.form, reply.result, [&](const push::MessageResponseModel&) {
      return AcceptedMessage{id, "Accepted"};
    });
    // The message went out all the same: a script told only of the failure
    // would send it again.
    if (!printed)
      return Fail(i18n::Tr("The message was sent with ID {{.ID}}, but its answer could not be printed: {{.Error}}",
                           {{"ID", EscapeControls(id)}, {"Error", printed.error().message()}}));
    // Success only when the send and the printing both succeeded.
    return {};
  }

  // Each given flag is matched by name: message, settings and target are decoded into their push
  // types, and any other name is skipped. A decode error is returned from the callback.
  Status ReadInputs(cli::Command& command, push::SendMessageOptions& options) {
    return VisitGivenFlags(command, [&](const std::string& name, const std::string& value) -> Status {
      if (name == "message") {
        PN_TRY(auto message, DecodeInput<push::Message>(*utils, name, value));
        // An empty decode result leaves the option unset rather than setting an empty message.
        if (message) options.SetMessage(*message);
      } else if (name == "settings") {
        PN_TRY(auto settings, DecodeInput<push::Settings>(*utils, name, value));
        if (settings) options.SetSettings(*settings);
      } else if (name == "target") {
        PN_TRY(auto target, DecodeInput<push::Target>(*utils, name, value));
        if (target) options.SetTarget(*target);
      }
      return {};
    });
  }
};

}  // namespace

// The flags write into the runner's fields, and the command's action runs the same runner. Run
// therefore sees the parsed values.
std::unique_ptr<cli::Command> GetSendMessageCommand(output::Utilities& utils, const Invocation& run) {
  using i18n::Tr;
  auto runner = NewRunner<SendMessageCommandRunner>(utils, run);
  auto send = std::make_unique<cli::Command>(
      "send --message MESSAGE [--settings SETTINGS] [--target TARGET] [--output FORMAT]",
      Tr("Send message with different options."),
      Tr("When the request to send the message is accepted, sends push notifications to the specified targets and "
         "returns HTTP return code 202. The sent messages are stored and would auto expire in 10 days. You would not "
         "be able to retrieve information about a message using GET, after this specified time limit."));
  send->disable_flags_in_use_line = true;
  // Only --message is required; --settings and --target may be left out.
  send->Flags()
      .AddString("message", Tr("Details of the content of the notification message in JSON string format."),
                 &runner->Message)
      .required = true;
  send->Flags().AddString(
      "settings", Tr("Additional properties that can be configured for the notification in JSON string format."),
      &runner->Settings);
  send->Flags().AddString(
      "target",
      Tr("An optional target for the message in JSON string format. Specify one of the target parameters to choose "
         "the recipients of the notification. If no target is specified, a broadcast notification will be sent to all "
         "the registered devices."),
      &runner->Target);
  // Run reads this flag through DryRunAsked.
  send->Flags().AddBool("dry-run", "", Tr(kDryRunUsage));
  // A JSON word after the flags is most often a target whose flag name was left out.
  send->stray_hint = Tr("(a forgotten flag name such as --target?)");
  send->action = ActionOf(runner);
  return send;
}

}  // namespace pn::commands::pushservicev1
