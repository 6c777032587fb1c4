#include "plugin/session_env.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "base/settings.h"
#include "net/errors.h"
#include "trace/printer.h"

namespace pn::plugin {
namespace {

void Set(const char* name, std::string& field, std::string value) {
  // A failure to set a variable has no one to be reported to.
  ::setenv(name, value.c_str(), 1);
  field = std::move(value);
}

}  // namespace

Status setEnv(shell::PluginContext& context, bool renew, commands::Session& session) {
  // Unless the renewal succeeds, IAM_TOKEN stays what the process inherited.
  if (auto inherited = Getenv("IAM_TOKEN")) session.iam_token = std::move(*inherited);
  Set("TRACE", session.trace, context.Trace());
  Set("ACCOUNT_ID", session.account_id, context.CurrentAccount().GUID);
  Set("API_ENDPOINT", session.api_endpoint, context.APIEndpoint());
  Set("REGION", session.region, context.CurrentRegion().Name);
  Set("RESOURCE_GROUP_NAME", session.resource_group_name, context.CurrentResourceGroup().Name);
  Set("RESOURCE_GROUP_GUID", session.resource_group_guid, context.CurrentResourceGroup().GUID);
  if (!renew) return Fail("not logged in");
  // The renewal is the first exchange of the command: traced as the rest.
  trace::StartLogger(context.Trace());
  auto token = context.RefreshIAMToken();
  if (token) {
    Set("IAM_TOKEN", session.iam_token, *token);
  } else if (net::KindOf(token.error()) == net::FailureKind::kInsecure) {
    // A failed renewal is otherwise left to show in the commands' own
    // failures; a plain-HTTP token service, or one that redirects the
    // credentials to another origin, is a setting to correct.
    std::cerr << "The session was not renewed: " << token.error().message() << "\n" << std::flush;
  }
  if (!token) return std::unexpected(token.error());
  return {};
}

}  // namespace pn::plugin
