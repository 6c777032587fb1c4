#pragma once
// The push service client of one command, as a bearer-token policy: it
// holds the token (a cached one, or the IAM authenticator's for the API
// key), stores a new token in the instance cache, and owns the one retry of
// a request refused to a cached token: the entry is dropped, the instance
// resolved afresh through the resource controller and the request sent once
// more with the GUID found. Shared by the bulk workers; a failure of the
// fresh resolution is the refused request's error, never an exit.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "commands/pushservicev1/resolver.h"
#include "push/push_service.h"

namespace pn::commands::pushservicev1 {

namespace push = ::pn::pushservicev1;

class PushClient {
 public:
  // A change made to every client built, a fresh resolution's included.
  using Adapt = std::function<void(push::PushServiceV1&)>;

  // Resolves the named instance and builds its client; traces
  // "Initializing service instance." and how the instance was found.
  static Result<std::shared_ptr<PushClient>> Open(std::shared_ptr<InstanceResolver> resolver, const std::string& name,
                                                  Adapt adapt = nullptr);

  // Calls `op(client, options)`; after a refusal of the cached token, once
  // more with the client and GUID of the fresh resolution.
  template <class Options, class Op>
  auto Send(const Options& options, Op op) -> decltype(op(std::declval<push::PushServiceV1&>(), options)) {
    auto used = Current();
    auto outcome = op(*used, options);
    const core::DetailedResponse* response = ResponseOf(outcome);
    if (!response) return outcome;
    auto retry = AfterRefusal(used, response->GetStatusCode());
    if (!retry) return Fail(std::move(retry.error()));
    if (!*retry) return outcome;
    Options again = options;
    again.SetApplicationID((*retry)->app_guid);
    return op(*(*retry)->client, again);
  }

  // The client requests go through now.
  std::shared_ptr<push::PushServiceV1> Current() const;
  const Instance& instance() const { return instance_; }
  InstanceResolver& resolver() { return *resolver_; }

 private:
  struct Retry {
    std::shared_ptr<push::PushServiceV1> client;
    std::string app_guid;
  };

  PushClient(std::shared_ptr<InstanceResolver> resolver, Instance instance, std::shared_ptr<push::PushServiceV1> client,
             Adapt adapt);
  static Result<std::shared_ptr<push::PushServiceV1>> Build(const InstanceResolver& resolver, const Instance& instance,
                                                            const Adapt& adapt);

  // Nothing when `status` to `used` is the answer; otherwise where to send
  // again, or why that cannot be. Resolves afresh at most once.
  Result<std::optional<Retry>> AfterRefusal(const std::shared_ptr<push::PushServiceV1>& used, int status);
  Result<Retry> ResolveAfresh(int status);

  std::shared_ptr<InstanceResolver> resolver_;
  Instance instance_;
  std::shared_ptr<push::PushServiceV1> cached_;  // the client over a cached token, if any
  Adapt adapt_;

  mutable std::mutex mu_;  // current_
  std::shared_ptr<push::PushServiceV1> current_;

  std::mutex refusal_mu_;                // one fresh resolution, the others wait for it
  std::optional<Result<Retry>> afresh_;  // its outcome, once made
};

}  // namespace pn::commands::pushservicev1
