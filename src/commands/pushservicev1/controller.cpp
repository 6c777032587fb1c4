// Replies that are not a listing (error documents, other JSON, no JSON)
// count as empty listings.
#include "commands/pushservicev1/controller.h"

#include <chrono>
#include <ctime>
#include <iostream>

#include "base/control_escape.h"
#include "base/json/members.h"
#include "base/json/parse.h"
#include "core/base_service.h"
#include "i18n/i18n.h"
#include "net/url.h"
#include "trace/printer.h"

namespace pn::commands::pushservicev1 {
namespace {

// "2006/01/02 15:04:05 " in local time, as diagnostic lines start.
std::string LocalStamp() {
  // localtime_r fills a std::tm owned by this call. The stamp with its trailing blank is 20
  // characters, well inside the 32-byte buffer.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local);
  return buffer;
}

// The result is null when the reply did not parse, is not an object, or lacks a "resources" member
// that is an array. A failed parse and an error document therefore end the same way.
const json::Value* ResourcesOf(const Result<json::Value>& doc) {
  const json::Value* resources = doc && doc->is_object() ? doc->find("resources") : nullptr;
  return resources && resources->is_array() ? resources : nullptr;
}

}  // namespace

Result<net::Response> HTTPGet(const std::string& url, const std::string& token) {
  net::Client client(net::DefaultTransport(), net::ClientOptions{.timeout = std::chrono::seconds(10)});
  net::Request request;
  request.method = "GET";
  request.url = url;
  request.header.Set("Accept", "application/json");
  request.header.Set("Authorization", token);
  auto response = client.Do(std::move(request));
  // This fails only when no reply came at all. An HTTP error status still comes back as a
  // response, for the caller to judge.
  if (!response) {
    std::cerr << LocalStamp() << "Problem sending request " << EscapeControls(response.error().message()) << " \n"
              << std::flush;
  }
  return response;
}

Error NoApiKey(const Session& session, const std::string& instanceName, const std::string& cause,
               const std::string& hint) {
  // A non-empty cause goes in parentheses after the first sentence, before any advice line.
  std::string summary = i18n::Tr("Api key not found for instance {{.InstanceName}}.", {{"InstanceName", instanceName}});
  if (!cause.empty()) summary += " (" + cause + ")";
  // No name at all: none was selected, and the user is told how to.
  if (instanceName.empty())
    summary += "\n" + i18n::Tr("Select one with 'orbit pn init', or name it with --instance or PN_INSTANCE.");
  else if (!hint.empty())
    summary += "\n" + hint;
  // The ApiKeyNotFound detail carries the session's host facts, so the action can add the renewal
  // hint from the error alone.
  return Error::With(summary, ApiKeyNotFound(instanceName, session.host));
}

namespace {

// The push instances a name could have named, to choose from.
std::string InstanceNames(const std::vector<std::string>& names) {
  if (names.empty()) return i18n::Tr("There is no push service instance in this resource group.");
  std::string listed;
  // Names are joined in listing order with ", ", so {"a", "b"} gives "a, b".
  for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
  return i18n::Tr("The push service instances in this resource group are: {{.Names}}", {{"Names", listed}});
}

}  // namespace

// The group id is escaped so that it cannot add query parameters of its own.
Result<ResourceController::Listing> ResourceController::Fetch(std::string_view path, std::string_view message) const {
  std::string where = session_.ResourceControllerEndpoint() + std::string(path);
  auto response =
      HTTPGet(where + "?resource_group_id=" + net::QueryEscape(session_.resource_group_guid), session_.iam_token);
  // Only a failure to get a reply fails the fetch, and its error fills {{.error}} in the given
  // message.
  if (!response) return Fail(i18n::Tr(message, {{"error", response.error()}}));
  Listing listing;
  auto doc = json::Parse(response->body);
  const json::Value* resources = ResourcesOf(doc);
  // Resources are kept even under an error status, but the cause is still set, so a refused answer
  // that carries a listing is reported. A 2xx reply without a listing gets its own cause.
  if (resources) listing.resources = resources->items();
  if (response->status_code < 200 || response->status_code > 299)
    listing.cause = "GET " + where + ": " + core::StatusLine(response->status_code);
  else if (!resources)
    listing.cause = "GET " + where + ": the answer is not a listing";
  return listing;
}

Result<std::string> ResourceController::FindApplicationId(const std::string& instanceName, std::string& cause,
                                                          std::vector<std::string>* push_names) {
  trace::StartLogger(session_.trace);
  trace::Logger->Printf("Retrieving ApplicationID for the instance %v.", {instanceName});
  // A remembered GUID returns before any request and leaves push_names unfilled. ApiKey does not
  // need the names in that case, because a known GUID is non-empty.
  if (auto known = Remembered(instanceName)) {
    trace::Logger->Printf("ApplicationID %v.", {*known});
    return *known;
  }
  PN_TRY(Listing instances, Fetch("/v2/resource_instances", "Error while retrieving applicationid {{.error}}."));
  // Only the first cause is kept. ApiKey passes in the key listing's cause, and the instance
  // listing's cause is recorded only when that one is empty.
  if (cause.empty()) cause = instances.cause;
  for (const json::Value& instance : instances.resources) {
    const std::string* name = json::TextMember(instance, "name");
    const std::string* crn = json::TextMember(instance, "crn");
    // Names are collected before the name test, so every push instance is listed, not just the
    // wanted one. The "push" test is a substring search anywhere in the CRN.
    if (push_names && name && crn && crn->find("push") != std::string::npos) push_names->push_back(*name);
    if (!name || *name != instanceName) continue;
    const std::string* guid = json::TextMember(instance, "guid");
    // An entry with the right name but no text guid is passed over, and the search goes on to
    // later entries of that name.
    if (!guid) continue;
    trace::Logger->Printf("ApplicationID %v.", {*guid});
    Remember(instanceName, *guid);
    return *guid;
  }
  // No instance has that name: the result is an empty GUID, not an error.
  return std::string();
}

Result<std::string> ResourceController::ApplicationId(const std::string& instanceName) {
  std::string cause;
  return FindApplicationId(instanceName, cause);
}

Result<std::string> ResourceController::ApiKey(const std::string& instanceName) {
  trace::StartLogger(session_.trace);
  trace::Logger->Println({"Retrieving api key."});
  PN_TRY(Listing keys, Fetch("/v2/resource_keys", "Error while retrieving  api key {{.error}}."));
  std::string cause = keys.cause;  // the first answer that held no listing counts
  std::vector<std::string> push_names;
  PN_TRY(std::string appGuid, FindApplicationId(instanceName, cause, &push_names));
  for (const json::Value& key : keys.resources) {
    // A key without credentials, or whose credentials lack a text appGuid or apikey, is skipped
    // rather than failing the lookup.
    const json::Value* credentials = key.is_object() ? key.find("credentials") : nullptr;
    if (!credentials) continue;
    const std::string* guid = json::TextMember(*credentials, "appGuid");
    if (!guid || *guid != appGuid) continue;
    const std::string* apikey = json::TextMember(*credentials, "apikey");
    if (!apikey) continue;
    trace::Logger->Printf("Found api key for instance %v", {instanceName});
    return *apikey;
  }
  // A listing that answered, without the name: the names it holds.
  bool unknown_name = appGuid.empty() && cause.empty();
  // Example: both listings answer 200 and no instance is named "x". appGuid and cause are both
  // empty, so the hint lists the push instance names. A 401 on either listing puts its cause in
  // parentheses and leaves out the list.
  return Fail(NoApiKey(session_, instanceName, cause, unknown_name ? InstanceNames(push_names) : ""));
}

std::optional<std::string> ResourceController::Remembered(const std::string& instanceName) const {
  // With the cache off, nothing is read here or written by Remember, so every lookup fetches
  // again. Forget clears the entry whatever the setting.
  if (!session_.cache) return std::nullopt;
  std::lock_guard lock(mu_);
  auto found = guids_.find(instanceName);
  if (found == guids_.end()) return std::nullopt;
  return found->second;
}

void ResourceController::Remember(const std::string& instanceName, const std::string& guid) {
  if (!session_.cache) return;
  std::lock_guard lock(mu_);
  guids_[instanceName] = guid;
}

void ResourceController::Forget(const std::string& instanceName) {
  std::lock_guard lock(mu_);
  guids_.erase(instanceName);
}

// The default just asks the controller; reassigning this variable changes the key source for every
// caller that goes through it.
GetApiKeyFunc getApiKey = [](ResourceController& controller, const std::string& name) {
  return controller.ApiKey(name);
};

}  // namespace pn::commands::pushservicev1
