#include "commands/pushservicev1/group.h"

#include "commands/pushservicev1/init.h"
#include "commands/pushservicev1/runners.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1 {
namespace {

using i18n::Tr;

// The command's action runs `runner`, which the action keeps alive.
template <class Runner>
cli::Action ActionOf(std::shared_ptr<Runner> runner) {
  return [runner](cli::Command& command, const std::vector<std::string>&) { runner->Run(command); };
}

template <class Runner, class Sender>
std::shared_ptr<Runner> NewRunner(output::Utilities& utils) {
  auto runner = std::make_shared<Runner>();
  runner->sender = std::make_unique<Sender>();
  runner->utils = &utils;
  return runner;
}

std::unique_ptr<cli::Command> GetSendMessageCommand(output::Utilities& utils) {
  auto runner = NewRunner<SendMessageCommandRunner, SendMessageRequestSender>(utils);
  auto send = std::make_unique<cli::Command>(
      "send --message MESSAGE [--settings SETTINGS] [--target TARGET] [--output FORMAT]",
      Tr("Send message with different options."),
      Tr("When the request to send the message is accepted, sends push notifications to the specified targets and "
         "returns HTTP return code 202. The sent messages are stored and would auto expire in 10 days. You would not "
         "be able to retrieve information about a message using GET, after this specified time limit."));
  send->disable_flags_in_use_line = true;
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
  send->action = ActionOf(runner);
  return send;
}

std::unique_ptr<cli::Command> GetSendMessagesInBulkCommand(output::Utilities& utils) {
  auto runner = NewRunner<SendMessagesInBulkCommandRunner, SendMessagesInBulkRequestSender>(utils);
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
                          Tr("Send batches of at most `N` messages. By default the whole list goes in one "
                             "request, split in halves while the service refuses it as too large."),
                          &runner->BatchSize);
  bulk->Flags().AddString("parallel", Tr("Send up to `K` batches at the same time (default 4)."), &runner->Parallel);
  bulk->Flags().AddString(
      "save-failed", Tr("Write the messages that were not accepted to `FILE`, as a bulk body ready to send again."),
      &runner->SaveFailed);
  bulk->action = ActionOf(runner);
  return bulk;
}

std::unique_ptr<cli::Command> GetGetAppMessageStatusCommand(output::Utilities& utils) {
  auto runner = NewRunner<GetAppMessageStatusCommandRunner, GetAppMessageStatusRequestSender>(utils);
  auto status = std::make_unique<cli::Command>("message-status", "", "");
  status->hidden = true;
  status->Flags().AddString("message_id", Tr("Message ID."), &runner->MessageID).required = true;
  status->action = ActionOf(runner);
  return status;
}

std::unique_ptr<cli::Command> GetGetMessageCommand(output::Utilities& utils) {
  auto runner = NewRunner<GetMessageCommandRunner, GetMessageRequestSender>(utils);
  auto get = std::make_unique<cli::Command>("get --message_id MESSAGE_ID [--output FORMAT]", Tr("Get Message."),
                                            Tr("Retrieves information about a message identified by its messageId."));
  get->disable_flags_in_use_line = true;
  get->Flags().AddString("message_id", Tr("Message ID."), &runner->MessageID).required = true;
  get->action = ActionOf(runner);
  return get;
}

std::unique_ptr<cli::Command> MessageGroup(output::Utilities& utils) {
  auto group = std::make_unique<cli::Command>("message command [arguments...]",
                                              Tr("Manage Push Service message related operations."),
                                              Tr("Manage Push Service message related operations."));
  group->aliases = {"ms"};
  group->PersistentFlags().AddString(
      "output", Tr("  Choose an output format - can be `json`, or yaml. By default output format is tabular."),
      &OutputFormat);
  group->PersistentFlags().AddString(
      "query", Tr("A JMESPath `expression` that selects what is printed, for example messageId or message.alert."),
      &Query);
  group->AddCommand(GetSendMessageCommand(utils));
  group->AddCommand(GetSendMessagesInBulkCommand(utils));
  group->AddCommand(GetGetAppMessageStatusCommand(utils));
  group->AddCommand(GetGetMessageCommand(utils));
  return group;
}

std::unique_ptr<cli::Command> InitCommand() {
  auto init = std::make_unique<cli::Command>("init", Tr("Initialize the Orbit Push Notifications Service plug-in."),
                                             Tr("Initialize the Orbit Push Notifications Service plug-in."));
  auto instance = std::make_shared<std::string>();
  init->Flags().AddString("instance", Tr("Select the push service instance `NAME` without a prompt."), instance.get());
  init->action = NewInitAction(instance);
  return init;
}

}  // namespace

std::vector<std::unique_ptr<cli::Command>> GetPushServiceV1Command(output::Utilities& utils) {
  std::vector<std::unique_ptr<cli::Command>> out;
  out.push_back(MessageGroup(utils));
  out.push_back(InitCommand());
  return out;
}

}  // namespace pn::commands::pushservicev1
