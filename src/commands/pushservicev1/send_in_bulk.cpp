// `message send-in-bulk`: a campaign of any size. The whole body is read and
// checked before the instance is resolved (nothing is sent when an entry
// fails), then sent in batches, several in flight at once; what was
// accepted is printed in input order as it comes, what was not is the
// failure, listed by input position and saved with --save-failed.
#include <optional>

#include "commands/pushservicev1/bulk/campaign.h"
#include "commands/pushservicev1/bulk/flags.h"
#include "commands/pushservicev1/bulk/interrupt.h"
#include "commands/pushservicev1/commands.h"
#include "commands/pushservicev1/prepare.h"
#include "commands/pushservicev1/results.h"
#include "commands/pushservicev1/sender.h"
#include "commands/session.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1 {
namespace {

struct SendMessagesInBulkCommandRunner {
  std::string Body;
  std::string BatchSize, Parallel, SaveFailed;  // empty: no bound but the bytes, 4, none
  std::string MaxRequestBytes, Journal;         // empty: 4 MiB, none
  output::Utilities* utils = nullptr;
  const Invocation* run = nullptr;

  Status Run(cli::Command& command) {
    std::shared_ptr<bulk::Campaign> campaign;
    const Form form = FormOf(command);
    bulk::CampaignFlags flags{Body,    utils->ReadAsFile(Body), BatchSize,   Parallel,  MaxRequestBytes, SaveFailed,
                              Journal, DryRunAsked(command),    form.format, form.query};
    // A signal from here on is told for: what was sent, and how to go on.
    std::optional<bulk::InterruptGuard> interrupts;
    if (!flags.dry_run) interrupts.emplace();
    // The body is read and checked whole before the instance is resolved.
    auto check = [&]() -> Status {
      PN_CHECK(bulk::CheckWritablePath("journal", Journal));
      PN_CHECK(bulk::CheckWritablePath("save-failed", SaveFailed));
      PN_TRY(campaign, bulk::Campaign::Prepare(flags));
      return {};
    };
    PN_TRY(Prepared prepared,
           Prepare(command, *utils, run->session, {.progress = "Sending bulk messages...", .check = check}));
    push::SendMessagesInBulkOptions options;
    PN_TRY(std::string guid, prepared.ApplicationId(kAppIDNotFound));
    options.SetApplicationID(guid);
    const Session& session = prepared.client->resolver().session();
    PN_CHECK(campaign->BindJournal(guid, session.account_id, session.api_endpoint));
    if (campaign->absent()) {
      // Fails the checks of the options: there is no list.
      PN_TRY(auto reply, Checked(SendMessagesInBulkSender::Send(*prepared.client, options)));
      (void)reply;
      return {};
    }
    if (flags.dry_run) return campaign->PrintPlan(*utils);
    // The entries go out in batches, already written; a present empty list
    // stands for them in the checks of the options.
    options.SetBody({});
    // Held by value: a batch cut off after a signal may outlive this call.
    return campaign->Send(*utils, [client = prepared.client, options](const bulk::BatchParts& body) {
      return client->Send(options, [&body](push::PushServiceV1& c, const push::SendMessagesInBulkOptions& o) {
        return c.SendMessagesInBulkText(o, body);
      });
    });
  }
};

}  // namespace

std::unique_ptr<cli::Command> GetSendMessagesInBulkCommand(output::Utilities& utils, const Invocation& run) {
  using i18n::Tr;
  auto runner = NewRunner<SendMessagesInBulkCommandRunner>(utils, run);
  auto bulk = std::make_unique<cli::Command>(
      "send-in-bulk --body BODY [--output FORMAT]", Tr("Send Bulk Messages."),
      Tr("Send bulk messages with different options to be specified. The sent messages are stored and would auto "
         "expire in 10 days. You would not be able to retrieve information about a message using GET, after this "
         "specified time limit."));
  bulk->disable_flags_in_use_line = true;
  bulk->Flags()
      .AddString("body", Tr("Array of messages in JSON string format that needs to be sent in bulk."), &runner->Body)
      .required = true;
  bulk->Flags().AddString("batch-size",
                          Tr("Send batches of at most `N` messages. By default a list within --max-request-bytes goes "
                             "in one request and a longer one in batches of at most 5000; a batch the service refuses "
                             "as too large is split in halves."),
                          &runner->BatchSize);
  bulk->Flags().AddString("parallel", Tr("Send up to `K` batches at the same time (default 4)."), &runner->Parallel);
  bulk->Flags().AddString(
      "save-failed", Tr("Write the messages that were not accepted to `FILE`, as a bulk body ready to send again."),
      &runner->SaveFailed);
  bulk->Flags().AddString("max-request-bytes",
                          Tr("Send request bodies of at most `BYTES` bytes (default 4194304, 4 MiB); the batches are "
                             "made smaller to fit."),
                          &runner->MaxRequestBytes);
  bulk->Flags().AddString("journal",
                          Tr("Record in `FILE` what was accepted, so that a run stopped half-way can be run again "
                             "with the same body and journal and sends only the rest."),
                          &runner->Journal);
  bulk->Flags().AddBool("dry-run", "", Tr(kDryRunUsage));
  bulk->action = ActionOf(runner);
  return bulk;
}

}  // namespace pn::commands::pushservicev1
