/*
 * Builds the push service client for one resolved instance and handles the single retry after a
 * cached token is refused. Open resolves the instance, and Build chooses the signer: a bearer
 * token when the instance came from the cache, otherwise the IAM authenticator, wrapped in
 * StoringSigner when the session caches. Send goes through Current. When a reply's status is 401,
 * 403 or 404 and the client used was the cached one, AfterRefusal runs ResolveAfresh once under
 * refusal_mu_ and keeps the outcome in afresh_ for every later refusal. ResolveAfresh swaps
 * current_ under mu_, so later requests go straight to the fresh client.
 */
#include "commands/pushservicev1/push_client.h"

#include "cache/instance_cache.h"
#include "core/iam_authenticator.h"
#include "core/token_cache.h"
#include "trace/printer.h"

namespace pn::commands::pushservicev1 {
namespace {

using Client = std::shared_ptr<push::PushServiceV1>;

// Signs through the IAM authenticator and writes the cache entry for each
// new token it obtains.
class StoringSigner final : public core::Authenticator {
 public:
  StoringSigner(std::shared_ptr<core::IamAuthenticator> iam, cache::Key key, Instance instance)
      : iam_(std::move(iam)), key_(std::move(key)), instance_(std::move(instance)) {}

  Status Authenticate(net::Request& request) override {
    PN_CHECK(iam_->Authenticate(request));
    auto token = iam_->Token();
    // With no token, an empty token or no application GUID, nothing is stored, but the request is
    // still signed.
    if (!token || token->AccessToken.empty() || instance_.app_guid.empty()) return {};
    std::lock_guard lock(mu_);
    // Comparing against stored_ under mu_ gives one cache write per token, even when several
    // workers sign at the same time.
    if (token->AccessToken == stored_) return {};
    cache::Store(key_,
                 {instance_.app_guid, instance_.push_url, token->AccessToken, token->Expiration, token->RefreshTime},
                 core::GetCurrentTime());
    stored_ = token->AccessToken;
    return {};
  }
  std::string AuthenticationType() const override { return iam_->AuthenticationType(); }
  Status Validate() const override { return iam_->Validate(); }

 private:
  std::shared_ptr<core::IamAuthenticator> iam_;
  cache::Key key_;
  Instance instance_;
  std::mutex mu_;
  std::string stored_;
};

// The client from external configuration, with `url` taking precedence
// over any configured service URL and the default service name.
Result<Client> NewPushClient(std::shared_ptr<core::Authenticator> authenticator, const std::string& url) {
  push::PushServiceV1Options options;
  options.Authenticator = std::move(authenticator);
  options.URL = url;
  PN_TRY(push::PushServiceV1 made, push::NewPushServiceV1UsingExternalConfig(options));
  return std::make_shared<push::PushServiceV1>(std::move(made));
}

// Only these statuses count as a refusal of the token; any other status is the answer itself.
bool RefusesToken(int status) { return status == 401 || status == 403 || status == 404; }

}  // namespace

PushClient::PushClient(std::shared_ptr<InstanceResolver> resolver, Instance instance, Client client, Adapt adapt)
    : resolver_(std::move(resolver)),
      instance_(std::move(instance)),
      cached_(instance_.from_cache() ? client : nullptr),
      adapt_(std::move(adapt)),
      current_(std::move(client)) {}

Result<Client> PushClient::Build(const InstanceResolver& resolver, const Instance& instance, const Adapt& adapt) {
  Result<Client> client;
  if (instance.from_cache()) {
    auto signer = std::make_shared<core::BearerTokenAuthenticator>();
    signer->BearerToken = instance.cached_token;
    client = NewPushClient(signer, instance.push_url);
  } else {
    auto iam = std::make_shared<core::IamAuthenticator>();
    iam->ApiKey = instance.api_key;
    iam->URL = instance.token_url;
    std::shared_ptr<core::Authenticator> signer = iam;
    // Without the session's cache, the bare IAM authenticator signs and no token is stored.
    if (resolver.session().cache)
      signer = std::make_shared<StoringSigner>(iam, resolver.CacheKey(instance.name), instance);
    client = NewPushClient(signer, instance.push_url);
  }
  // adapt_ is kept, so the change also reaches the client that ResolveAfresh builds.
  if (client && adapt) adapt(**client);
  return client;
}

Result<std::shared_ptr<PushClient>> PushClient::Open(std::shared_ptr<InstanceResolver> resolver,
                                                     const std::string& name, Adapt adapt) {
  trace::StartLogger(resolver->session().trace);
  trace::Logger->Println({"Initializing service instance."});
  PN_TRY(Instance instance, resolver->Resolve(name));
  auto client = Build(*resolver, instance, adapt);
  // A cached token whose client cannot be built is passed over.
  if (!client && instance.from_cache()) {
    PN_TRY(instance, resolver->ResolveThroughController(name));
    client = Build(*resolver, instance, adapt);
  }
  if (!client) return Fail(client.error());
  bool from_cache = instance.from_cache();
  auto handle =
      std::shared_ptr<PushClient>(new PushClient(std::move(resolver), std::move(instance), *client, std::move(adapt)));
  trace::Logger->Println(
      {from_cache ? "Service instance initialized from the cache." : "Service instance initialized successfully."});
  return handle;
}

Client PushClient::Current() const {
  std::lock_guard lock(mu_);
  return current_;
}

Result<std::optional<PushClient::Retry>> PushClient::AfterRefusal(const Client& used, int status) {
  // There is no retry when the status is not a refusal, when no cached client exists, or when the
  // request used another client, such as the fresh one after the swap; this allows at most one
  // retry.
  if (!RefusesToken(status) || !cached_ || used != cached_) return std::nullopt;
  std::lock_guard serial(refusal_mu_);
  // The first refused worker resolves; the others block on refusal_mu_ and then reuse afresh_,
  // whether it succeeded or failed.
  if (!afresh_) afresh_ = ResolveAfresh(status);
  if (!*afresh_) return Fail(afresh_->error());
  return std::optional<Retry>(**afresh_);
}

Result<PushClient::Retry> PushClient::ResolveAfresh(int status) {
  trace::Logger->Printf("The push service answered %v to the cached token; resolving the instance afresh.",
                        {std::to_string(status)});
  // The cache entry and the controller's record of the name are dropped first, so the fresh
  // resolution cannot bring back the refused token.
  cache::Drop(resolver_->CacheKey(instance_.name));
  resolver_->controller().Forget(instance_.name);
  PN_TRY(Instance fresh, resolver_->ResolveThroughController(instance_.name));
  PN_TRY(Client client, Build(*resolver_, fresh, adapt_));
  std::string guid = fresh.app_guid;
  // When the fresh instance has no GUID, the controller is asked for it; Send puts it into the
  // retried options.
  if (guid.empty()) {
    PN_TRY(guid, resolver_->controller().ApplicationId(instance_.name));
  }
  {
    // current_ changes only after a successful resolution, so a failure leaves requests on the
    // cached client.
    std::lock_guard lock(mu_);
    current_ = client;
  }
  trace::Logger->Println({"Service instance initialized successfully."});
  return Retry{std::move(client), std::move(guid)};
}

}  // namespace pn::commands::pushservicev1
