#pragma once
// An HTTPS client for the sandbox's tests: it trusts the sandbox's CA only
// and reaches any "<name>.localhost" host on 127.0.0.1.
#include <httplib.h>

#include <memory>
#include <string>

#include "base/json/parse.h"
#include "base/json/value.h"
#include "testing/sandbox.h"

namespace pn::sandbox_test {

inline std::unique_ptr<httplib::Client> Https(const testing::Sandbox& sb, const std::string& host = "127.0.0.1") {
  auto client = std::make_unique<httplib::Client>("https://" + host + ":" + std::to_string(sb.port()));
  client->set_ca_cert_path(sb.ca_file().c_str());
  client->enable_server_certificate_verification(true);
  client->set_hostname_addr_map({{host, "127.0.0.1"}});
  client->set_connection_timeout(10);
  client->set_read_timeout(20);
  return client;
}

inline json::Value JsonOf(const httplib::Result& res) {
  if (!res) return json::Value();
  auto doc = json::Parse(res->body);
  return doc ? *doc : json::Value();
}

inline std::string TextAt(const json::Value& v, std::string_view key) {
  const json::Value* m = v.is_object() ? v.find(key) : nullptr;
  return m && m->is_string() ? m->text() : "";
}

constexpr const char* kApiKeyGrant = "urn%3Atarvo%3Aparams%3Aoauth%3Agrant-type%3Aapikey";
constexpr const char* kForm = "application/x-www-form-urlencoded";

// An access token of the API-key grant for `apikey` ("" when refused).
inline std::string Token(httplib::Client& c, const std::string& apikey) {
  auto res = c.Post("/identity/token", std::string("grant_type=") + kApiKeyGrant + "&apikey=" + apikey, kForm);
  return TextAt(JsonOf(res), "access_token");
}

}  // namespace pn::sandbox_test
