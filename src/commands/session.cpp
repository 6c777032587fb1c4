/*
 * Fills a Session from the plug-in settings and the environment hand-off. The staging choice and
 * the service addresses are derived from its fields alone, so nothing is read from the environment
 * after construction.
 */
#include "commands/session.h"

#include "base/settings.h"
#include "cache/instance_cache.h"
#include "commands/settings.h"
#include "core/iam_authenticator.h"
#include "i18n/i18n.h"

namespace pn::commands {
namespace {

std::string Env(const char* name) { return Getenv(name).value_or(""); }

}  // namespace

Session Session::FromEnvironment(HostSession host) {
  // Starts from WithSettings and adds only the hand-off and the host facts, so both ways of making
  // a Session read the settings the same way.
  Session s = WithSettings();
  s.trace = Env("TRACE");
  s.account_id = Env("ACCOUNT_ID");
  s.api_endpoint = Env("API_ENDPOINT");
  s.region = Env("REGION");
  s.resource_group_name = Env("RESOURCE_GROUP_NAME");
  s.resource_group_guid = Env("RESOURCE_GROUP_GUID");
  s.iam_token = Env("IAM_TOKEN");
  s.host = std::move(host);
  return s;
}

Session Session::WithSettings() {
  Session s;
  s.instance = Env("PN_INSTANCE");
  s.rc_host_label = Setting(kRcHostLabel, kRcHostLabelDefault);
  s.iam_token_url = Setting(core::kIamTokenUrlSetting, core::kIamTokenUrlDefault);
  s.staging_iam_token_url = Setting(kStagingIamTokenUrl, kStagingIamTokenUrlDefault);
  s.push_host_suffix = Setting(kPushHostSuffix, kPushHostSuffixDefault);
  s.staging_push_host_suffix = Setting(kStagingPushHostSuffix, kStagingPushHostSuffixDefault);
  s.staging_api_endpoint = Setting(kStagingApiEndpoint, kStagingApiEndpointDefault);
  s.cache = cache::Enabled();
  return s;
}

// Exact comparison: an unset API_ENDPOINT reads as empty, so an empty staging-endpoint setting
// makes an unset endpoint count as staging.
bool Session::IsStaging() const { return api_endpoint == staging_api_endpoint; }

std::string Session::TokenUrl() const { return IsStaging() ? staging_iam_token_url : iam_token_url; }

std::string Session::PushServiceUrl() const {
  return "https://" + region + (IsStaging() ? staging_push_host_suffix : push_host_suffix) + "/velora/v1";
}

Status Session::RequireLogin() const {
  if (host.logged_in) return {};
  return Fail(i18n::Tr("Not logged in. Use 'orbit login' to log in."));
}

Error WithRenewalHint(const HostSession& host, const Error& failure) {
  // Returned unchanged when renewal did not fail; otherwise one line is added, naming the reason
  // only when one was recorded.
  if (!host.renewal_failed) return failure;
  if (host.renewal_error.empty())
    return Error(failure.message() + "\n" + i18n::Tr("The session could not be renewed; 'orbit login' renews it."));
  return Error(failure.message() + "\n" +
               i18n::Tr("The session could not be renewed ({{.Reason}}); 'orbit login' renews it.",
                        {{"Reason", host.renewal_error}}));
}

std::string Session::ResourceControllerEndpoint() const {
  std::string host = api_endpoint.size() < 8 ? "" : api_endpoint.substr(8);
  return "https://" + rc_host_label + host;
}

}  // namespace pn::commands
