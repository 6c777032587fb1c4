/*
 * Keeps the push service client and the application GUIDs this run resolved, and ties them to the
 * instance cache. InitializeFromCache builds a bearer-token client from a cache entry.
 * CachingSigner wraps the IAM authenticator so that each new token is stored with the GUID that
 * RememberApplicationId recorded. When the service refuses a cache-built client,
 * ResolveAfreshAfterRefusal drops the entry and resolves through the controller, and
 * CurrentApplicationId supplies the GUID for the retry. All shared state sits in one RunState
 * guarded by three mutexes.
 */
#include "commands/pushservicev1/service_cache.h"

#include <map>
#include <mutex>

#include "base/settings.h"
#include "cache/instance_cache.h"
#include "commands/pushservicev1/service.h"
#include "commands/pushservicev1/service_client.h"
#include "core/token_cache.h"
#include "push/push_service.h"
#include "trace/printer.h"

namespace pn::commands::pushservicev1 {
namespace {

using Client = std::shared_ptr<::pn::pushservicev1::PushServiceV1>;

// What this run resolved. Never destroyed: signers may still be in use by
// other threads while the process ends.
struct RunState {
  std::mutex instance_mu;  // ServiceInstance and the fields below
  Client from_cache;       // the client built from a cache entry, if any
  Client refused;          // a cached client already replaced after a refusal
  output::Utilities* utils = nullptr;
  std::string instance;

  // Guards guids alone, so GUID lookups do not wait on instance_mu.
  std::mutex guid_mu;
  std::map<std::string, std::string> guids;  // instance name -> application GUID

  std::mutex refusal_mu;  // one fresh resolution at a time
};

RunState& State() {
  // A function-local static is initialised once, even when the first calls are concurrent.
  static RunState* state = new RunState();
  return *state;
}

// Each part comes from an environment variable, empty when unset, and the user is derived from
// IAM_TOKEN. A change to any of them, or to the instance name, selects a different entry.
cache::Key KeyFor(const std::string& instanceName) {
  auto env = [](const char* name) { return Getenv(name).value_or(""); };
  return {env("API_ENDPOINT"),        env("ACCOUNT_ID"), env("REGION"),
          env("RESOURCE_GROUP_GUID"), instanceName,      cache::UserOf(env("IAM_TOKEN"))};
}

// Signs through the IAM authenticator and writes the cache entry for each
// new token it obtains, with the GUID found in this run.
class StoringSigner final : public core::Authenticator {
 public:
  StoringSigner(std::shared_ptr<core::IamAuthenticator> iam, cache::Key key, std::string push_url)
      : iam_(std::move(iam)), key_(std::move(key)), push_url_(std::move(push_url)) {}

  Status Authenticate(net::Request& request) override {
    PN_CHECK(iam_->Authenticate(request));
    auto token = iam_->Token();
    // Nothing is stored when there is no token or the access token is empty.
    if (!token || token->AccessToken.empty()) return {};
    std::lock_guard lock(mu_);
    // Comparing with stored_ writes each token once, although Authenticate runs for every request.
    if (token->AccessToken == stored_) return {};
    auto guid = RememberedApplicationId(key_.instance);
    // Without a remembered GUID the entry is not written. RememberedApplicationId also gives
    // nothing when the cache is disabled.
    if (!guid || guid->empty()) return {};
    cache::Store(key_, {*guid, push_url_, token->AccessToken, token->Expiration, token->RefreshTime},
                 core::GetCurrentTime());
    stored_ = token->AccessToken;
    return {};
  }
  std::string AuthenticationType() const override { return iam_->AuthenticationType(); }
  Status Validate() const override { return iam_->Validate(); }

 private:
  std::shared_ptr<core::IamAuthenticator> iam_;
  cache::Key key_;
  std::string push_url_;
  std::mutex mu_;
  std::string stored_;
};

}  // namespace

std::shared_ptr<::pn::pushservicev1::PushServiceV1> CurrentServiceInstance() {
  std::lock_guard lock(State().instance_mu);
  return ServiceInstance;
}

void SetServiceInstance(Client client, bool from_cache, output::Utilities& utils, const std::string& instanceName) {
  RunState& s = State();
  std::lock_guard lock(s.instance_mu);
  ServiceInstance = std::move(client);
  // from_cache holds the client only when it came from the cache, so only that client can trigger
  // a fresh resolution.
  s.from_cache = from_cache ? ServiceInstance : nullptr;
  s.utils = &utils;
  s.instance = instanceName;
}

std::optional<std::string> RememberedApplicationId(const std::string& instanceName) {
  // With the cache disabled nothing is remembered, and CurrentApplicationId always asks
  // getApplicationId.
  if (!cache::Enabled()) return std::nullopt;
  RunState& s = State();
  std::lock_guard lock(s.guid_mu);
  auto found = s.guids.find(instanceName);
  if (found == s.guids.end()) return std::nullopt;
  return found->second;
}

void RememberApplicationId(const std::string& instanceName, const std::string& guid) {
  if (!cache::Enabled()) return;
  RunState& s = State();
  std::lock_guard lock(s.guid_mu);
  s.guids[instanceName] = guid;
}

std::shared_ptr<core::Authenticator> CachingSigner(std::shared_ptr<core::IamAuthenticator> iam,
                                                   const std::string& instanceName) {
  // When the cache is disabled, the plain IAM authenticator is returned and no entry is ever
  // written.
  if (!cache::Enabled()) return iam;
  return std::make_shared<StoringSigner>(std::move(iam), KeyFor(instanceName), PushServiceUrl());
}

bool InitializeFromCache(output::Utilities& utils, const std::string& instanceName) {
  if (!cache::Enabled()) return false;
  auto entry = cache::Lookup(KeyFor(instanceName), core::GetCurrentTime());
  // An entry made under other service settings is not this platform's.
  if (!entry || entry->push_url != PushServiceUrl()) return false;
  auto signer = std::make_shared<core::BearerTokenAuthenticator>();
  signer->BearerToken = entry->access_token;
  auto client = NewPushClient(signer, entry->push_url);
  // If no client can be built, the cache is not used and nothing is remembered or published.
  if (!client) return false;
  // The GUID is remembered before the client is published, so CurrentApplicationId finds it
  // without a lookup.
  RememberApplicationId(instanceName, entry->app_guid);
  SetServiceInstance(std::move(*client), true, utils, instanceName);
  trace::Logger->Println({"Service instance initialized from the cache."});
  return true;
}

bool ResolveAfreshAfterRefusal(const Client& client, int status) {
  // Any other status returns false at once, without taking a lock.
  if (status != 401 && status != 403 && status != 404) return false;
  RunState& s = State();
  std::lock_guard serial(s.refusal_mu);
  output::Utilities* utils;
  std::string instance;
  {
    std::lock_guard lock(s.instance_mu);
    // refusal_mu serialises the callers. A second thread refused with the same client waits here
    // for the first thread's resolution, then returns true so that it retries with the new client.
    if (client && client == s.refused) return true;  // another thread already resolved afresh
    // A client not built from the cache, or one already replaced by a newer client, is not
    // retried.
    if (!client || client != s.from_cache) return false;
    s.refused = client;
    utils = s.utils;
    instance = s.instance;
  }
  trace::Logger->Printf("The push service answered %v to the cached token; resolving the instance afresh.",
                        {std::to_string(status)});
  cache::Drop(KeyFor(instance));
  {
    std::lock_guard lock(s.guid_mu);
    // The GUID is erased so that CurrentApplicationId asks the controller again, unless the fresh
    // resolution remembers a new one.
    s.guids.erase(instance);
  }
  // Only refusal_mu is held during the lookup, so CurrentServiceInstance and the GUID lookups are
  // not blocked.
  ResolveThroughController(*utils, instance);
  return true;
}

std::string CurrentApplicationId() {
  RunState& s = State();
  output::Utilities* utils;
  std::string instance;
  {
    std::lock_guard lock(s.instance_mu);
    utils = s.utils;
    instance = s.instance;
  }
  // Example: after a refusal has erased the entry, this falls back to getApplicationId with the
  // instance name last set.
  if (auto known = RememberedApplicationId(instance)) return *known;
  return getApplicationId(instance, *utils);
}

}  // namespace pn::commands::pushservicev1
