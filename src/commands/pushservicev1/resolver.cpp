/*
 * Chooses the instance name and builds an Instance from a usable cache entry or through the
 * resource controller. Resolve tries FromCache first. A cache hit also hands the cached GUID to
 * the controller, so Remembered gives that GUID afterwards. ResolveThroughController gets the API
 * key and takes whatever GUID the controller remembers. Addresses fills in the name and the
 * session's push service and token URLs on both paths.
 */
#include "commands/pushservicev1/resolver.h"

#include "commands/pushservicev1/instance_file.h"
#include "core/token_cache.h"

namespace pn::commands::pushservicev1 {

Result<std::string> InstanceResolver::Name(const std::string& chosen, std::ostream& notices) {
  if (!chosen.empty()) return chosen;
  if (!session().instance.empty()) return session().instance;
  return LoadFromConfig(kInstanceNameKey, notices);
}

cache::Key InstanceResolver::CacheKey(const std::string& name) const {
  const Session& s = session();
  // The key ties an entry to the endpoint, account, region, resource group, instance name and the
  // user behind the IAM token, so another user or account does not find it.
  return {s.api_endpoint, s.account_id, s.region, s.resource_group_guid, name, cache::UserOf(s.iam_token)};
}

Instance InstanceResolver::Addresses(const std::string& name) const {
  Instance instance;
  instance.name = name;
  instance.push_url = session().PushServiceUrl();
  instance.token_url = session().TokenUrl();
  return instance;
}

std::optional<Instance> InstanceResolver::FromCache(const std::string& name) {
  // Without a renewed token the session's user is unknown: the entries are
  // not used, and kept for the session's next command.
  if (!session().cache || session().iam_token.empty()) return std::nullopt;
  auto entry = cache::Lookup(CacheKey(name), core::GetCurrentTime());
  // An entry made under other service settings is not this platform's.
  if (!entry || entry->push_url != session().PushServiceUrl()) return std::nullopt;
  // Gives the controller the cached GUID, so its Remembered answers for this name as if it had
  // looked the GUID up itself.
  controller_.Remember(name, entry->app_guid);
  Instance instance = Addresses(name);
  instance.app_guid = entry->app_guid;
  instance.cached_token = entry->access_token;
  return instance;
}

Result<Instance> InstanceResolver::Resolve(const std::string& name) {
  if (auto cached = FromCache(name)) return std::move(*cached);
  return ResolveThroughController(name);
}

Result<Instance> InstanceResolver::ResolveThroughController(const std::string& name) {
  Instance instance = Addresses(name);
  PN_TRY(instance.api_key, getApiKey(controller_, name));
  // A lookup that succeeds with an empty key still fails, with NoApiKey's message.
  if (instance.api_key.empty()) return Fail(NoApiKey(session(), name, ""));
  // Empty when the controller remembers no GUID for `name`.
  instance.app_guid = controller_.Remembered(name).value_or("");
  return instance;
}

}  // namespace pn::commands::pushservicev1
