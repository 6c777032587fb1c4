// `message delete`: removes a stored message.
#include "commands/pushservicev1/commands.h"
#include "commands/pushservicev1/prepare.h"
#include "commands/pushservicev1/results.h"
#include "commands/pushservicev1/sender.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1 {
namespace {

using i18n::Tr;
using DeleteMessageSender =
    RequestSender<push::DeleteMessageOptions, push::MessageResponseModel, &push::PushServiceV1::DeleteMessage>;

// Holds the --message_id value bound by its flag and the utilities pointer, which must be set
// before Run is called.
struct DeleteMessageCommandRunner {
  std::string MessageID;
  output::Utilities* utils = nullptr;

  Status Run(cli::Command& command) {
    // The run stops at the first error: preparing the client, filling the message ID, then sending
    // the request, whose reply Checked must accept before anything is printed.
    PN_TRY(Prepared prepared, Prepare(command, *utils, {.progress = "Deleting message..."}));
    push::DeleteMessageOptions options;
    PN_CHECK(SetMessageId(command, prepared, kAppIDNotFound, options));
    PN_TRY(auto outcome, Checked(DeleteMessageSender::Send(*prepared.client, options)));
    return utils->PrintOutput(output::ToValue(outcome.result), OutputFormat, Query, "");
  }
};

}  // namespace

// The action holds the runner, so the field the flag writes to outlives this function.
std::unique_ptr<cli::Command> GetDeleteMessageCommand(output::Utilities& utils) {
  auto runner = NewRunner<DeleteMessageCommandRunner>(utils);
  auto del = std::make_unique<cli::Command>("delete --message_id MESSAGE_ID", Tr("Delete Message."),
                                            Tr("Delete a stored message."));
  // The flag is required, so the request is never built without a message ID.
  del->Flags().AddString("message_id", Tr("Message ID."), &runner->MessageID).required = true;
  del->action = ActionOf(runner);
  return del;
}

}  // namespace pn::commands::pushservicev1
