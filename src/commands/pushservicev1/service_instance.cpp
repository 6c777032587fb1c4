/*
 * Builds the push client for an instance and stores it in ServiceInstance.
 * InitializeServiceInstance starts the trace logger and tries the cache first. Only when the cache
 * gives nothing does it resolve through the resource controller: it looks up the API key, puts it
 * in an IAM authenticator aimed at the token URL, wraps that in a caching signer and builds the
 * client at the push URL. Staging is chosen when API_ENDPOINT equals the staging endpoint setting
 * exactly, and the environment is read again on every call.
 */
#include "base/settings.h"
#include "commands/pushservicev1/service.h"
#include "commands/pushservicev1/service_cache.h"
#include "commands/pushservicev1/service_client.h"
#include "commands/settings.h"
#include "core/iam_authenticator.h"
#include "i18n/i18n.h"
#include "trace/printer.h"

namespace pn::commands::pushservicev1 {

std::shared_ptr<::pn::pushservicev1::PushServiceV1> ServiceInstance;

bool IsStaging() { return Getenv("API_ENDPOINT").value_or("") == StagingApiEndpoint(); }

std::string TokenUrl() { return IsStaging() ? StagingIamTokenUrl() : IamTokenUrl(); }

std::string PushServiceUrl() {
  std::string suffix = IsStaging() ? StagingPushHostSuffix() : PushHostSuffix();
  return "https://" + Getenv("REGION").value_or("") + suffix + "/velora/v1";
}

void ResolveThroughController(output::Utilities& utils, const std::string& instanceName) {
  std::string tokenUrl = TokenUrl();
  // Cleared first because NoteCause keeps only the first cause, so a cause left by an earlier
  // lookup would be reported for this one.
  LookupCause.clear();
  std::string apikey = getApiKey(instanceName, utils);
  if (apikey.empty()) {
    std::string summary =
        i18n::Tr("Api key not found for instance {{.InstanceName}}.", {{"InstanceName", instanceName}});
    if (!LookupCause.empty()) summary += " (" + LookupCause + ")";
    utils.HandleError(std::optional<Error>(Error(summary)));
    return;
  }
  auto authenticator = std::make_shared<core::IamAuthenticator>();
  authenticator->ApiKey = apikey;
  authenticator->URL = tokenUrl;
  auto client = NewPushClient(CachingSigner(authenticator, instanceName), PushServiceUrl());
  if (!client) {
    utils.HandleError(std::optional<Error>(client.error()));
    return;
  }
  SetServiceInstance(std::move(*client), false, utils, instanceName);
  trace::Logger->Println({"Service instance initialized successfully."});
}

void InitializeServiceInstance(output::Utilities& utils, const std::string& instanceName) {
  trace::StartLogger(Getenv("TRACE").value_or(""));
  trace::Logger->Println({"Initializing service instance."});
  if (InitializeFromCache(utils, instanceName)) return;
  ResolveThroughController(utils, instanceName);
}

}  // namespace pn::commands::pushservicev1
