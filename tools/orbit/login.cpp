/*
 * Logs in with an API key. It posts a form to /identity/token and builds a Session from the reply.
 * The account fields come from the access token's claims, read without checking the signature. The
 * resource group is chosen by listing groups with the new bearer token. SaveSession then writes
 * config.json. The summary is printed only after the save succeeds, and every value from the
 * server or the user is passed through EscapeControls first.
 */
#include "login.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/control_escape.h"
#include "base/json/parse.h"
#include "host_config.h"

namespace pn::orbit {
namespace {

// Sent as the form's grant_type; FormEscape turns each ":" into "%3A".
constexpr std::string_view kApiKeyGrant = "urn:tarvo:params:oauth:grant-type:apikey";

// Accepts a null or non-object pointer, so an absent "account" claim yields "" for every field.
std::string Text(const json::Value* object, std::string_view key) {
  const json::Value* v = object && object->is_object() ? object->find(key) : nullptr;
  return v && v->is_string() ? v->text() : "";
}

httplib::Client MakeClient(const std::string& endpoint) {
  httplib::Client client(endpoint);
  client.enable_server_certificate_verification(true);
  // httplib counts these in seconds: 10 to connect and 30 for each read.
  client.set_connection_timeout(10);
  client.set_read_timeout(30);
  return client;
}

// The reason of a failed exchange, in the service's words when it gave any.
std::string Reason(const httplib::Result& res) {
  // Without a response the transport error is named. Otherwise the status is given, with the
  // body's errorMessage, falling back to message. Example: 400 with {"errorMessage":"bad key"}
  // gives "status 400: bad key"; a body that is not JSON gives only "status 400".
  if (!res) return "cannot reach the server: " + httplib::to_string(res.error());
  auto body = json::Parse(res->body);
  std::string message = body ? Text(&*body, "errorMessage") : "";
  if (message.empty() && body) message = Text(&*body, "message");
  return "status " + std::to_string(res->status) + (message.empty() ? "" : ": " + message);
}

std::string FormEscape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    // Only unreserved characters pass; all others, space included, become %XX with uppercase hex.
    // The buffer of four holds "%", two digits and the terminator.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out += static_cast<char>(c);
    else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// The claims of a JSON Web Token, read without checking its signature.
json::Value Claims(const std::string& token) {
  auto dot1 = token.find('.');
  auto dot2 = dot1 == std::string::npos ? dot1 : token.find('.', dot1 + 1);
  // A token with fewer than two dots has no payload, and gives no claims.
  if (dot2 == std::string::npos) return json::Value::EmptyObject();
  std::string b64 = token.substr(dot1 + 1, dot2 - dot1 - 1);
  // Maps the URL-safe alphabet onto the standard one and pads the length to a multiple of 4.
  for (char& c : b64) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (b64.size() % 4) b64 += '=';
  std::string decoded;
  unsigned buffer = 0;
  int bits = 0;
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (char c : b64) {
    auto pos = kAlphabet.find(c);
    // Stops at the first "=" pad or any foreign character.
    if (pos == std::string_view::npos) break;
    buffer = (buffer << 6) | static_cast<unsigned>(pos);
    bits += 6;
    // Each character adds 6 bits, and a byte is emitted whenever 8 are pending. Four characters
    // give 24 bits and so three bytes, leaving bits at 0.
    if (bits >= 8) {
      bits -= 8;
      decoded += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  auto claims = json::Parse(decoded);
  // A payload that does not parse, or is not an object, yields no claims.
  return claims && claims->is_object() ? *claims : json::Value::EmptyObject();
}

std::string Now() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // UTC to the second, in the RFC 3339 form the session record stores.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The resource group named by `wanted` (name or GUID), else the account's
// default one; all-empty when the listing gives none.
json::Value PickGroup(httplib::Client& client, const std::string& bearer, const std::string& wanted) {
  json::Value group(json::Object{{"GUID", ""}, {"Name", ""}, {"State", ""}, {"Default", false}, {"QuotaID", ""}});
  auto res = client.Get("/v2/resource_groups", {{"Authorization", bearer}, {"Accept", "application/json"}});
  // A failed request or a non-200 status leaves a null value, which is not an object, so the
  // warning path below is taken.
  auto body = res && res->status == 200 ? json::Parse(res->body) : Result<json::Value>(json::Value());
  const json::Value* list = body && body->is_object() ? body->find("resources") : nullptr;
  if (!list || !list->is_array()) {
    // A listing failure only warns; the login goes on with the all-empty group.
    std::fprintf(stderr, "orbit: no resource groups listed (%s)\n", EscapeControls(Reason(res)).c_str());
    return group;
  }
  const json::Value* chosen = nullptr;
  for (const json::Value& g : list->items()) {
    bool match = wanted.empty() ? (g.find("default") && g.find("default")->is_bool() && g.find("default")->as_bool())
                                : (Text(&g, "name") == wanted || Text(&g, "guid") == wanted);
    // The first match wins. With a wanted name or GUID that matches nothing there is no fallback,
    // and the group stays empty.
    if (match && !chosen) chosen = &g;
  }
  // Without a wanted group and with no group marked default, the first listed group is used.
  if (!chosen && wanted.empty() && !list->items().empty()) chosen = &list->items().front();
  if (!chosen) return group;
  group.set("GUID", Text(chosen, "guid"));
  group.set("Name", Text(chosen, "name"));
  group.set("State", Text(chosen, "state"));
  const json::Value* is_default = chosen->find("default");
  group.set("Default", is_default && is_default->is_bool() && is_default->as_bool());
  group.set("QuotaID", Text(chosen, "quota_id"));
  return group;
}

}  // namespace

Status Login(const LoginOptions& options) {
  if (!options.endpoint.starts_with("https://")) return Fail("the endpoint must be an https:// URL");
  std::string endpoint = options.endpoint;
  while (endpoint.size() > 8 && endpoint.back() == '/') endpoint.pop_back();
  if (endpoint.find('/', 8) != std::string::npos) return Fail("the endpoint must not have a path");
  std::printf("API endpoint: %s\nAuthenticating...\n", EscapeControls(endpoint).c_str());
  httplib::Client client = MakeClient(endpoint);
  std::string form =
      "grant_type=" + FormEscape(kApiKeyGrant) + "&apikey=" + FormEscape(options.apikey) + "&response_type=cloud_iam";
  auto res =
      client.Post("/identity/token", {{"Accept", "application/json"}}, form, "application/x-www-form-urlencoded");
  if (!res || res->status != 200) return Fail("login failed: " + Reason(res));
  auto reply = json::Parse(res->body);
  if (!reply || Text(&*reply, "access_token").empty())
    return Fail("login failed: the token service's reply has no token");
  std::string token_type = Text(&*reply, "token_type");
  Session session;
  session.api_endpoint = endpoint;
  session.iam_endpoint = endpoint;
  session.region = options.region;
  // A reply with no token_type is stored as "Bearer"; this full "type token" string is also the
  // Authorization header that PickGroup sends.
  session.iam_token = (token_type.empty() ? "Bearer" : token_type) + " " + Text(&*reply, "access_token");
  session.iam_refresh_token = Text(&*reply, "refresh_token");
  session.login_at = Now();
  json::Value claims = Claims(Text(&*reply, "access_token"));
  const json::Value* account = claims.find("account");
  // GUID and Name come from the "account" claim's "bss" and "name"; Owner is the token's "iam_id".
  session.account = json::Value(json::Object{
      {"GUID", Text(account, "bss")}, {"Name", Text(account, "name")}, {"Owner", Text(&claims, "iam_id")}});
  session.resource_group = PickGroup(client, session.iam_token, options.resource_group);
  std::string dir = ConfigDir();
  PN_CHECK(SaveSession(dir, session));
  std::printf("OK\nAccount:        %s (%s)\nRegion:         %s\nResource group: %s\nUser:           %s\n",
              EscapeControls(Text(account, "name")).c_str(), EscapeControls(Text(account, "bss")).c_str(),
              EscapeControls(options.region).c_str(), EscapeControls(Text(&session.resource_group, "Name")).c_str(),
              EscapeControls(Text(&claims, "sub")).c_str());
  return {};
}

}  // namespace pn::orbit
