// `message get`: a stored message and its delivery status, which the host
// tool's run of `message-status` gives.
#include "commands/pushservicev1/commands.h"
#include "commands/pushservicev1/host_status.h"
#include "commands/pushservicev1/prepare.h"
#include "commands/pushservicev1/results.h"
#include "commands/pushservicev1/sender.h"
#include "i18n/i18n.h"
#include "output/printer.h"

namespace pn::commands::pushservicev1 {
namespace {

struct GetMessageCommandRunner {
  std::string MessageID;
  output::Utilities* utils = nullptr;
  const Invocation* run = nullptr;

  Status Run(cli::Command& command) {
    PN_TRY(Prepared prepared, Prepare(command, *utils, run->session, {.progress = "Retrieving message details..."}));
    push::GetMessageOptions options;
    PN_CHECK(SetMessageId(command, prepared, kAppIDNotFound, options));
    PN_TRY(auto reply, Checked(GetMessageSender::Send(*prepared.client, options)));
    auto status = MessageStatusFromHost(options.MessageID.value_or(""), prepared.client->instance().name);
    // The message is not printed without its status, and a script must
    // not take what it could not have for a success.
    if (!status)
      return Fail(i18n::Tr("The delivery status could not be obtained: {{.Error}}", {{"Error", status.error()}}));
    const Form& form = prepared.form;
    if (form.chosen())
      return utils->PrintOutput(output::ToValue(reply.result), FormatOrTable(form.format), form.query, *status);
    utils->Ok();
    utils->PrintCustom(output::ToValue(reply.result), *status);
    return {};
  }
};

}  // namespace

std::unique_ptr<cli::Command> GetGetMessageCommand(output::Utilities& utils, const Invocation& run) {
  using i18n::Tr;
  auto runner = NewRunner<GetMessageCommandRunner>(utils, run);
  auto get = std::make_unique<cli::Command>("get --message_id MESSAGE_ID [--output FORMAT]", Tr("Get Message."),
                                            Tr("Retrieves information about a message identified by its messageId."));
  get->disable_flags_in_use_line = true;
  get->Flags().AddString("message_id", Tr("Message ID."), &runner->MessageID).required = true;
  get->action = ActionOf(runner);
  return get;
}

}  // namespace pn::commands::pushservicev1
