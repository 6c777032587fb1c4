// The platform's token service: POST /identity/token with the API-key grant
// (no client authentication) and the refresh-token grant (basic client
// authentication). Errors use the service's JSON form.
#include "base/json/write.h"
#include "codec.h"
#include "platform.h"

namespace pn::sandbox {
namespace {

constexpr std::string_view kApiKeyGrant = "urn:tarvo:params:oauth:grant-type:apikey";

// Every error reply gets a new random requestId, so repeated identical failures still differ in
// body; errorDetails is always present, empty by default.
Reply TokenError(int status, std::string_view code, std::string_view message, std::string_view details = "") {
  json::Value body(
      json::Object{{"errorCode", std::string(code)},
                   {"errorMessage", std::string(message)},
                   {"errorDetails", std::string(details)},
                   {"context", json::Object{{"requestId", RandomId(16)}, {"requestType", "incoming.Identity_Token"}}}});
  return JsonReply(status, body);
}

// The success body mirrors IssuedTokens with token_type and scope fixed; expiration is the
// absolute expiry in seconds and expires_in the lifetime.
Reply Tokens(const IssuedTokens& t) {
  json::Value body(json::Object{{"access_token", t.access_token},
                                {"refresh_token", t.refresh_token},
                                {"token_type", "Bearer"},
                                {"expires_in", t.expires_in},
                                {"expiration", t.expiration},
                                {"scope", "orbit openid"}});
  return JsonReply(200, body);
}

// The API-key grant needs no client credentials; a present Authorization header is only checked
// for form, never matched against the world's client.
Reply ApiKeyGrant(Platform& platform, const Exchange& ex, const Form& form) {
  // Client credentials are optional here; when sent they must at least be
  // well formed.
  if (ex.HasHeader("Authorization") && !ParseBasicAuth(ex.Header("Authorization")))
    return TokenError(400, "ZVNIM0105E", "The client credentials are malformed.");
  const std::string* apikey = FormValue(form, "apikey");
  if (!apikey || apikey->empty()) return TokenError(400, "ZVNIM0102E", "Parameter apikey is missing.");
  // An unknown key is answered 400, not 401, with its own code, so a client can tell it from a
  // missing key.
  const Principal* principal = platform.world.PrincipalForApiKey(*apikey);
  if (!principal) return TokenError(400, "ZVNIM0415E", "Provided API key could not be found.");
  return Tokens(platform.tokens.Issue(*principal, kApiKeyGrant));
}

Reply RefreshGrant(Platform& platform, const Exchange& ex, const Form& form) {
  auto client = ParseBasicAuth(ex.Header("Authorization"));
  const World& world = platform.world;
  // The client secret is compared only when the world defines one; without it, any password with
  // the right client_id passes.
  if (!client || client->user != world.client_id || (world.client_secret && client->password != *world.client_secret))
    return TokenError(401, "ZVNIM0105E", "The client credentials are missing or not valid.");
  const std::string* token = FormValue(form, "refresh_token");
  if (!token || token->empty()) return TokenError(400, "ZVNIM0102E", "Parameter refresh_token is missing.");
  auto issued = platform.tokens.Refresh(*token);
  if (!issued) {
    // Unknown and expired tokens share status and code; only errorDetails tells them apart.
    bool expired = issued.error() == RefreshRefusal::kExpired;
    return TokenError(400, "ZVNIM0408E", "The refresh token is invalid or expired.",
                      expired ? "The refresh token has expired." : "The refresh token is not known.");
  }
  return Tokens(*issued);
}

Reply Token(Platform& platform, const Exchange& ex) {
  // The content type is checked before the body is parsed, so a valid form sent with another type
  // still gets ZVNIM0109E.
  if (MediaType(ex.Header("Content-Type")) != "application/x-www-form-urlencoded")
    return TokenError(400, "ZVNIM0109E", "The request must be application/x-www-form-urlencoded.");
  auto form = ParseForm(ex.Body());
  if (!form) return TokenError(400, "ZVNIM0109E", "The request body is not a valid form.", form.error().message());
  const std::string* grant = FormValue(*form, "grant_type");
  if (!grant) return TokenError(400, "ZVNIM0102E", "Parameter grant_type is missing.");
  // Grant types are compared exactly, case included; an unsupported one is echoed back in
  // errorDetails.
  if (*grant == kApiKeyGrant) return ApiKeyGrant(platform, ex, *form);
  if (*grant == "refresh_token") return RefreshGrant(platform, ex, *form);
  return TokenError(400, "ZVNIM0101E", "Grant type is not supported.", *grant);
}

}  // namespace

// Only POST is registered, so other methods on this path get the router's 405.
void AddTokenService(Router& router, Platform& platform) {
  router.Add("POST", "/identity/token", [&platform](const Exchange& ex) { return Token(platform, ex); });
}

}  // namespace pn::sandbox
