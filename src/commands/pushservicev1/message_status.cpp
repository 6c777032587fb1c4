// `message message-status` (hidden): the delivery status of a message
// alone; `message get` runs it through the host tool.
#include "commands/pushservicev1/commands.h"
#include "commands/pushservicev1/prepare.h"
#include "commands/pushservicev1/results.h"
#include "commands/pushservicev1/sender.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1 {
namespace {

struct GetAppMessageStatusCommandRunner {
  std::string MessageID;
  output::Utilities* utils = nullptr;
  const Invocation* run = nullptr;

  Status Run(cli::Command& command) {
    // The Opening is empty: no progress line, no checks of the command's own, no change to the
    // clients built.
    PN_TRY(Prepared prepared, Prepare(command, *utils, run->session, {}));
    push::GetAppMessageStatusOptions options;
    // --message_id is required, so the visit always reaches it; it sets the application GUID and
    // the message ID, or fails with kInstanceMissing when the instance has no GUID.
    PN_CHECK(SetMessageId(command, prepared, kInstanceMissing, options));
    PN_TRY(auto reply, Checked(GetAppMessageStatusSender::Send(*prepared.client, options)));
    // The reply's result is printed in the format and query of the form read by Prepare.
    return utils->PrintOutput(output::ToValue(reply.result), prepared.form.format, prepared.form.query, "");
  }
};

}  // namespace

std::unique_ptr<cli::Command> GetGetAppMessageStatusCommand(output::Utilities& utils, const Invocation& run) {
  auto runner = NewRunner<GetAppMessageStatusCommandRunner>(utils, run);
  auto status = std::make_unique<cli::Command>("message-status", "", "");
  // Kept out of the help listing.
  status->hidden = true;
  status->Flags().AddString("message_id", i18n::Tr("Message ID."), &runner->MessageID).required = true;
  status->action = ActionOf(runner);
  return status;
}

}  // namespace pn::commands::pushservicev1
