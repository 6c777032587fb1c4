#pragma once
// Which push service instance a command acts on and how to reach it: the
// name from the local instance file, then a usable instance cache entry or
// the resource controller's GUID and API key, with the token and push
// service addresses of the session. Never ends the process: every failure
// is an error value for the command's runner.
#include <optional>
#include <ostream>
#include <string>

#include "base/error.h"
#include "cache/instance_cache.h"
#include "commands/pushservicev1/controller.h"
#include "commands/session.h"

namespace pn::commands::pushservicev1 {

struct Instance {
  std::string name;
  std::string app_guid;      // empty when the cache is off (the command looks it up again)
  std::string api_key;       // resolved through the resource controller
  std::string cached_token;  // or taken from a cache entry
  std::string push_url;
  std::string token_url;
  bool from_cache() const { return !cached_token.empty(); }
};

class InstanceResolver {
 public:
  explicit InstanceResolver(Session session) : controller_(std::move(session)) {}
  const Session& session() const { return controller_.session(); }
  ResourceController& controller() { return controller_; }

  // The name the command acts on: `chosen` (--instance), else PN_INSTANCE,
  // else the local instance file's (its notice, if any, to `notices`); an
  // empty one counts as not given.
  Result<std::string> Name(const std::string& chosen, std::ostream& notices);
  // From a usable cache entry, else through the resource controller.
  Result<Instance> Resolve(const std::string& name);
  // Through the resource controller, whatever the cache holds.
  Result<Instance> ResolveThroughController(const std::string& name);
  // Where the instance's cache entry belongs.
  cache::Key CacheKey(const std::string& name) const;

 private:
  // The instance's name and the session's addresses for it.
  Instance Addresses(const std::string& name) const;
  std::optional<Instance> FromCache(const std::string& name);

  ResourceController controller_;
};

}  // namespace pn::commands::pushservicev1
