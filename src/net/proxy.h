#pragma once
// Proxy choice from the environment: HTTPS_PROXY for https URLs,
// HTTP_PROXY for http URLs (upper case first, then lower case), NO_PROXY
// for exceptions. "localhost" and loopback addresses never use a proxy.
#include <optional>
#include <string>

#include "base/error.h"
#include "net/url.h"

namespace pn::net {

struct ProxyConfig {
  std::string http_proxy;
  std::string https_proxy;
  std::string no_proxy;

  static ProxyConfig FromEnvironment();

  // The proxy for `target`, or nullopt for a direct connection.
  Result<std::optional<Url>> ProxyFor(const Url& target) const;
};

}  // namespace pn::net
