/*
 * Builds the plug-in's command tree. It makes a "message" group, aliased "ms", and adds five
 * subcommands to it. Those subcommands inherit the group's persistent output, query and instance
 * flags. The init command sits beside the group rather than under it, so it does not get those
 * flags.
 */
#include "commands/pushservicev1/group.h"

#include "commands/pushservicev1/commands.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1 {
namespace {

using i18n::Tr;

// The group's short and long descriptions are the same text.
std::unique_ptr<cli::Command> MessageGroup(output::Utilities& utils, const Invocation& run) {
  auto group = std::make_unique<cli::Command>("message command [arguments...]",
                                              Tr("Manage Push Service message related operations."),
                                              Tr("Manage Push Service message related operations."));
  group->aliases = {"ms"};
  // These three persistent flags are declared without bound fields, unlike the subcommands' own
  // flags.
  group->PersistentFlags().AddString(
      "output", Tr("  Choose an output format - can be `json`, or yaml. By default output format is tabular."));
  group->PersistentFlags().AddString(
      "query", Tr("A JMESPath `expression` that selects what is printed, for example messageId or message.alert."));
  group->PersistentFlags().AddString(
      "instance",
      Tr("Use the push service instance `NAME` for this command, instead of PN_INSTANCE or ./config.json."));
  group->AddCommand(GetSendMessageCommand(utils, run));
  group->AddCommand(GetSendMessagesInBulkCommand(utils, run));
  group->AddCommand(GetGetAppMessageStatusCommand(utils, run));
  group->AddCommand(GetGetMessageCommand(utils, run));
  group->AddCommand(GetReportCommand(utils, run));
  return group;
}

}  // namespace

// The message group comes first and init second, and both get the same utilities and invocation.
std::vector<std::unique_ptr<cli::Command>> GetPushServiceV1Command(output::Utilities& utils, const Invocation& run) {
  std::vector<std::unique_ptr<cli::Command>> out;
  out.push_back(MessageGroup(utils, run));
  out.push_back(GetInitCommand(utils, run));
  return out;
}

}  // namespace pn::commands::pushservicev1
