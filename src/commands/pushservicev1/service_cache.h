#pragma once
// The resolution path over the instance cache: building the push client
// from a cache entry, remembering the application GUID within a run, and
// writing the entry once the token service has given a token.
#include <memory>
#include <optional>
#include <string>

#include "core/iam_authenticator.h"
#include "output/utilities.h"

namespace pn::pushservicev1 {
class PushServiceV1;
}

namespace pn::commands::pushservicev1 {

// With the cache on and a usable entry for the instance: ServiceInstance
// built from it (no request sent) and true. Otherwise false.
bool InitializeFromCache(output::Utilities& utils, const std::string& instanceName);

// The GUID already found for the instance in this run (cache on only).
std::optional<std::string> RememberedApplicationId(const std::string& instanceName);
void RememberApplicationId(const std::string& instanceName, const std::string& guid);

// `iam` itself with the cache off; with it on, a signer over `iam` that
// stores the instance's entry whenever the token it signs with changes.
std::shared_ptr<core::Authenticator> CachingSigner(std::shared_ptr<core::IamAuthenticator> iam,
                                                   const std::string& instanceName);

// Replaces ServiceInstance; `from_cache` marks a client that a refused
// request may rebuild.
void SetServiceInstance(std::shared_ptr<::pn::pushservicev1::PushServiceV1> client, bool from_cache,
                        output::Utilities& utils, const std::string& instanceName);

// Resolves and builds the client through the resource controller, skipping
// the cache (Api key lookup, authenticator, client).
void ResolveThroughController(output::Utilities& utils, const std::string& instanceName);

}  // namespace pn::commands::pushservicev1
