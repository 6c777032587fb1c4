// The resource controller: listings of service instances, resource keys and
// resource groups of the caller's account, for a bearer token issued by the
// token service. Filters come from the query.
#include "codec.h"
#include "platform.h"

namespace pn::sandbox {
namespace {

Reply ControllerError(int status, std::string_view code, std::string_view message) {
  return JsonReply(status, json::Value(json::Object{{"message", std::string(message)},
                                                    {"status_code", status},
                                                    {"error_code", std::string(code)},
                                                    {"trace", RandomId(16)}}));
}

// A filter from the query: absent means "any"; the value must then match
// the member exactly.
struct Filter {
  std::string member;
  std::optional<std::string> value;
  bool Accepts(const json::Value& entry) const { return !value || TextOf(entry, member) == *value; }
};

Reply Listing(const Platform& platform, const Exchange& ex, const json::Array& all,
              std::vector<std::pair<std::string, std::string>> params) {
  auto principal = platform.tokens.Verify(ex.Header("Authorization"));
  if (!principal)
    return ControllerError(401, "RC-InvalidToken", "Invalid authorization token: " + principal.error().message());
  if (!ParseForm(ex.query)) return ControllerError(400, "RC-InvalidQuery", "The query is not valid.");
  std::vector<Filter> filters{{"account_id", principal->account}};
  for (const auto& [query_name, member] : params) filters.push_back({member, ex.Query(query_name)});
  json::Array resources;
  for (const json::Value& entry : all) {
    bool keep = true;
    for (const Filter& f : filters) keep = keep && f.Accepts(entry);
    if (keep) resources.push_back(entry);
  }
  auto count = static_cast<std::int64_t>(resources.size());
  return JsonReply(200, json::Value(json::Object{
                            {"rows_count", count}, {"next_url", nullptr}, {"resources", std::move(resources)}}));
}

}  // namespace

void AddResourceController(Router& router, Platform& platform) {
  router.Add("GET", "/v2/resource_instances", [&platform](const Exchange& ex) {
    return Listing(platform, ex, platform.world.instances,
                   {{"resource_group_id", "resource_group_id"}, {"type", "type"}, {"name", "name"}});
  });
  router.Add("GET", "/v2/resource_keys", [&platform](const Exchange& ex) {
    return Listing(platform, ex, platform.world.keys, {{"resource_group_id", "resource_group_id"}, {"name", "name"}});
  });
  router.Add("GET", "/v2/resource_groups", [&platform](const Exchange& ex) {
    return Listing(platform, ex, platform.world.resource_groups, {{"name", "name"}});
  });
}

}  // namespace pn::sandbox
