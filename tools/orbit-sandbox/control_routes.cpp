// Routes for tests, not part of the platform: the log of received requests
// and the fault rules. They need the control token from the state folder,
// so that only the sandbox's owner can read what clients sent.
#include <openssl/crypto.h>

#include "base/json/parse.h"
#include "platform.h"

namespace pn::sandbox {
namespace {

bool Allowed(const Platform& platform, const Exchange& ex) {
  std::string given = ex.Header("X-Sandbox-Control");
  const std::string& want = platform.control_token;
  return given.size() == want.size() && CRYPTO_memcmp(given.data(), want.data(), want.size()) == 0;
}

Reply ControlError(int status, std::string message) {
  return JsonReply(status, json::Value(json::Object{{"message", std::move(message)}}));
}

}  // namespace

void AddControlRoutes(Router& router, Platform& platform) {
  router.Add("GET", "/__sandbox/health", [](const Exchange&) {
    return JsonReply(200, json::Value(json::Object{{"status", "ok"}}));
  });
  router.Add("GET", "/__sandbox/requests", [&platform](const Exchange& ex) {
    if (!Allowed(platform, ex)) return ControlError(403, "X-Sandbox-Control is missing or wrong");
    return JsonReply(200, platform.log.Snapshot());
  });
  router.Add("PUT", "/__sandbox/faults", [&platform](const Exchange& ex) {
    if (!Allowed(platform, ex)) return ControlError(403, "X-Sandbox-Control is missing or wrong");
    auto rules = json::Parse(ex.Body());
    if (!rules) return ControlError(400, rules.error().message());
    auto faults = ParseFaults(*rules);
    if (!faults) return ControlError(400, faults.error().message());
    platform.faults.Replace(std::move(*faults));
    return JsonReply(200, json::Value(json::Object{{"status", "ok"}}));
  });
}

}  // namespace pn::sandbox
