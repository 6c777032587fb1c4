// The two resource-controller lookups. Replies that are not a listing
// (error documents, other JSON, no JSON) count as empty listings.
#include "base/json/parse.h"
#include "base/settings.h"
#include "commands/pushservicev1/service.h"
#include "commands/pushservicev1/service_cache.h"
#include "commands/settings.h"
#include "core/base_service.h"
#include "i18n/i18n.h"
#include "net/url.h"
#include "trace/printer.h"

namespace pn::commands::pushservicev1 {
namespace {

std::string Env(const char* name) { return Getenv(name).value_or(""); }

void StartTrace() { trace::StartLogger(Env("TRACE")); }

// The listing's "resources", or nothing.
json::Array ResourcesOf(const std::string& body) {
  auto doc = json::Parse(body);
  if (!doc || !doc->is_object()) return {};
  const json::Value* resources = doc->find("resources");
  if (!resources || !resources->is_array()) return {};
  return resources->items();
}

// The member as text, when the entry is an object and the member a text.
const std::string* TextMember(const json::Value& entry, std::string_view key) {
  if (!entry.is_object()) return nullptr;
  const json::Value* v = entry.find(key);
  return v && v->is_string() ? &v->text() : nullptr;
}

// The group's listing at `path`; the group id is escaped so that it cannot
// add query parameters of its own.
std::string GroupListingUrl(std::string_view path) {
  return ResourceControllerEndpoint() + std::string(path) +
         "?resource_group_id=" + net::QueryEscape(Env("RESOURCE_GROUP_GUID"));
}

// Notes why an answer gives no listing, for the message that follows; the
// first such answer is the one that counts.
void NoteCause(std::string_view path, const net::Response& response) {
  if (!LookupCause.empty()) return;
  std::string where = "GET " + ResourceControllerEndpoint() + std::string(path) + ": ";
  if (response.status_code < 200 || response.status_code > 299) {
    LookupCause = where + core::StatusLine(response.status_code);
    return;
  }
  auto doc = json::Parse(response.body);
  const json::Value* resources = doc && doc->is_object() ? doc->find("resources") : nullptr;
  if (resources == nullptr || !resources->is_array()) LookupCause = where + "the answer is not a listing";
}

// Fetches a listing, or ends the command with `message` naming the error.
json::Array FetchListing(std::string_view path, std::string_view message, output::Utilities& utils) {
  auto response = HTTPGetResponse(GroupListingUrl(path), Env("IAM_TOKEN"));
  if (!response) {
    utils.HandleError(std::optional<Error>(Error(i18n::Tr(message, {{"error", response.error()}}))));
    return {};
  }
  NoteCause(path, *response);
  return ResourcesOf(response->body);
}

}  // namespace

std::string LookupCause;

std::string ResourceControllerEndpoint() {
  std::string endpoint = Env("API_ENDPOINT");
  std::string host = endpoint.size() < 8 ? "" : endpoint.substr(8);
  return "https://" + RcHostLabel() + host;
}

std::map<std::string, std::string> ControllerHeaders() {
  return {{"Authorization", Env("IAM_TOKEN")}, {"Accept", "application/json"}};
}

std::string getApplicationId(const std::string& instanceName, output::Utilities& utils) {
  StartTrace();
  trace::Logger->Printf("Retrieving ApplicationID for the instance %v.", {instanceName});
  if (auto known = RememberedApplicationId(instanceName)) {
    trace::Logger->Printf("ApplicationID %v.", {*known});
    return *known;
  }
  json::Array instances =
      FetchListing("/v2/resource_instances", "Error while retrieving applicationid {{.error}}.", utils);
  for (const json::Value& instance : instances) {
    const std::string* name = TextMember(instance, "name");
    if (!name || *name != instanceName) continue;
    const std::string* guid = TextMember(instance, "guid");
    if (!guid) continue;
    trace::Logger->Printf("ApplicationID %v.", {*guid});
    RememberApplicationId(instanceName, *guid);
    return *guid;
  }
  return "";
}

std::string GetApiKeyFromController(const std::string& instanceName, output::Utilities& utils) {
  StartTrace();
  trace::Logger->Println({"Retrieving api key."});
  json::Array keys = FetchListing("/v2/resource_keys", "Error while retrieving  api key {{.error}}.", utils);
  std::string appGuid = getApplicationId(instanceName, utils);
  for (const json::Value& key : keys) {
    const json::Value* credentials = key.is_object() ? key.find("credentials") : nullptr;
    if (!credentials) continue;
    const std::string* guid = TextMember(*credentials, "appGuid");
    if (!guid || *guid != appGuid) continue;
    const std::string* apikey = TextMember(*credentials, "apikey");
    if (!apikey) continue;
    trace::Logger->Printf("Found api key for instance %v", {instanceName});
    return *apikey;
  }
  return "";
}

GetApiKeyFunc getApiKey = GetApiKeyFromController;

}  // namespace pn::commands::pushservicev1
