#include "plugin/session_env.h"

#include <cstdlib>
#include <string>

namespace pn::plugin {
namespace {

void Set(const char* name, const std::string& value) {
  // A failure to set a variable has no one to be reported to.
  ::setenv(name, value.c_str(), 1);
}

}  // namespace

void setEnv(shell::PluginContext& context) {
  Set("TRACE", context.Trace());
  Set("ACCOUNT_ID", context.CurrentAccount().GUID);
  Set("API_ENDPOINT", context.APIEndpoint());
  Set("REGION", context.CurrentRegion().Name);
  Set("RESOURCE_GROUP_NAME", context.CurrentResourceGroup().Name);
  Set("RESOURCE_GROUP_GUID", context.CurrentResourceGroup().GUID);
  if (auto token = context.RefreshIAMToken()) Set("IAM_TOKEN", *token);
}

}  // namespace pn::plugin
