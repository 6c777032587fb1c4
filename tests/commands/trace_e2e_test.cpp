// The trace end to end: with it on, every request the stand-in received
// shows in the trace of every command (session renewal, token exchange,
// lookups, push, bulk, the status child of `get`), and none of the secrets
// the stand-in holds or hands out does.
#include <gtest/gtest.h>

#include <map>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

const std::string kApp = "c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b";

// The default seed with other services' credentials in the same resource
// group, in every shape a credential takes.
const std::string kSeed = R"({
  "accounts": [{"guid": "8d63fb1cc5e99e86dd7229dddef4a4a2", "name": "Sandbox Account", "owner": "dev@example.com", "ims": "2075441"}],
  "users": [{"apikey": "sandbox-user-apikey", "email": "dev@example.com", "name": "Sandbox Developer",
             "iam_id": "OrbitID-6620003AKR", "account": "8d63fb1cc5e99e86dd7229dddef4a4a2"}],
  "resource_groups": [{"guid": "1f4b2a8e96f54a3c9d2e7b1a0c8d6e5f", "name": "Default", "default": true}],
  "instances": [
    {"name": "push-demo", "guid": "c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b", "region_id": "us-south",
     "crn": "crn:v1:orbit:public:imfpush:us-south:a/8d63fb1cc5e99e86dd7229dddef4a4a2:c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b::",
     "resource_group_id": "1f4b2a8e96f54a3c9d2e7b1a0c8d6e5f", "app_secret": "SEEDED-app-secret",
     "extensions": {"Client-Secret": "SEEDED-ext-client-secret", "refreshToken": ["SEEDED-ext-refresh"]}},
    {"name": "docs-db", "guid": "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "region_id": "us-south",
     "resource_group_id": "1f4b2a8e96f54a3c9d2e7b1a0c8d6e5f",
     "dashboard_url": "postgres://admin:SEEDED-uri-password@db.example:5432/docs"}
  ],
  "keys": [
    {"name": "docs-db-key", "credentials": {
      "appGuid": "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "apikey": "SEEDED-docs-apikey",
      "secret_access_key": "SEEDED-secret-access-key", "access_key_id": "visible-key-id",
      "private_key": "-----BEGIN PRIVATE KEY-----\nSEEDED-private-key\n-----END PRIVATE KEY-----",
      "uri": "postgres://admin:SEEDED-uri-password@db.example:5432/docs",
      "Password": "SEEDED-password", "passcode": 918273645, "client_secret": "SEEDED-client-secret",
      "API-Key": "SEEDED-dashed-api-key", "auth": {"credential": {"v": "SEEDED-nested"}}, "cookie": "SEEDED-cookie"}},
    {"name": "push-demo-key", "appGuid": "c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b", "apikey": "sandbox-push-demo-apikey"}
  ]
})";

// The key listing served raw, with member names written in JSON escapes
// (the stand-in would rewrite them plainly).
const std::string kEscapedKeys =
    R"({"resources":[{"name":"escaped","api\u006bey":"SEEDED-escaped-apikey","secret\u005faccess_key":"SEEDED-esc-sak",)"
    R"("\u0070rivate-key":{"pem":"SEEDED-escaped-pem"},"dashboard":"amqps:\/\/u:SEEDED-escaped-uri@mq.example\/v",)"
    R"("cr\u0065dentials":{"appGuid":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","x":"SEEDED-escaped-credential"}},)"
    R"({"name":"push-demo-key","credentials":{"appGuid":"c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b",)"
    R"("apikey":"sandbox-push-demo-apikey"}}]})";

class TraceE2e : public ::testing::Test {
 protected:
  // The list goes over the stand-in's body limit once, so that it is split.
  TraceE2e() : s(SandboxOptions{.seed_json = kSeed}, {"--body-limit", "65536"}) {}

  std::size_t RequestCount() const { return s.sandbox().Requests().items().size(); }

  // "METHOD path" of the requests the stand-in received from `from` on, counted.
  std::map<std::string, int> RequestsSince(std::size_t from) const {
    std::map<std::string, int> out;
    json::Value all = s.sandbox().Requests();
    for (std::size_t i = from; i < all.items().size(); ++i)
      ++out[all.items()[i].find("method")->text() + " " + all.items()[i].find("path")->text()];
    return out;
  }

  // Request lines in the trace, as "METHOD path", counted.
  static std::map<std::string, int> TracedRequests(const std::string& trace) {
    std::map<std::string, int> out;
    for (std::size_t at = trace.find("REQUEST:"); at != std::string::npos; at = trace.find("REQUEST:", at + 1)) {
      std::size_t line = trace.find('\n', at) + 1;
      std::string request = trace.substr(line, trace.find(" HTTP/1.1", line) - line);
      ++out[request.substr(0, request.find('?'))];
    }
    return out;
  }

  // The secrets of the stand-in's seed and those the host holds now.
  std::vector<std::string> Secrets() const {
    std::vector<std::string> out = {"SEEDED-", "918273645", "sandbox-push-demo-apikey", "sandbox-user-apikey",
                                    "eyJ" /* any access token */};
    auto host = json::Parse(ReadFile(s.HostConfigPath()));
    EXPECT_TRUE(host);
    if (host) out.push_back(host->find("IAMRefreshToken")->text());
    return out;
  }

  // Runs the command with the trace on standard error and checks what it traced.
  RunResult Traced(const std::vector<std::string>& args, const std::string& name,
                   std::map<std::string, std::string> env = {}) {
    RunOptions o = s.Options();
    for (const auto& [variable, value] : env) o.env[variable] = value;
    o.env["ORBIT_TRACE"] = "true";
    o.timeout_ms = 120000;
    std::size_t before = RequestCount();
    RunResult r = s.Pn(args, o);
    EXPECT_EQ(r.status, 0) << name << r.out << r.err.substr(0, 4000);
    auto logged = RequestsSince(before);
    EXPECT_FALSE(logged.empty()) << name;
    EXPECT_EQ(TracedRequests(r.err), logged) << name;
    for (const std::string& secret : Secrets()) {
      EXPECT_FALSE(secret.empty());
      std::size_t at = (r.err + r.out).find(secret);
      EXPECT_EQ(at, std::string::npos) << name << ": " << secret << " at "
                                       << (r.err + r.out).substr(at == std::string::npos ? 0 : at - 200, 400);
    }
    return r;
  }

  Session s;
};

TEST_F(TraceE2e, EveryCommandTracesEveryRequestAndNoSecret) {
  std::string list = "[";
  for (int i = 0; i < 1500; ++i)
    list += (i ? "," : "") + std::string(R"({"message":{"alert":"bulk message )") + std::to_string(i) +
            R"( with some text"}})";
  WriteFile(s.work().File("bulk.json"), list + "]");

  auto cold = Traced({"message", "send", "--message", R"({"alert":"Hi"})", "--output", "json"}, "cold send");
  EXPECT_NE(cold.err.find("POST /identity/token"), std::string::npos);
  EXPECT_NE(cold.err.find("GET /v2/resource_keys?"), std::string::npos);
  EXPECT_NE(cold.err.find("Authorization: [PRIVATE DATA HIDDEN]"), std::string::npos);
  EXPECT_NE(cold.err.find(R"("credentials":"[PRIVATE DATA HIDDEN]")"), std::string::npos);
  EXPECT_NE(cold.err.find(R"("token_type":"Bearer","expires_in":3600)"), std::string::npos) << "over-masked";
  EXPECT_NE(cold.err.find("postgres://admin:[PRIVATE DATA HIDDEN]@db.example"), std::string::npos);
  auto id = JsonOutput(cold.out).find("messageId")->text();

  auto warm = Traced({"message", "send", "--message", R"({"alert":"Hi"})"}, "warm send");
  EXPECT_EQ(warm.err.find("/v2/resource_"), std::string::npos) << "the cache was not used";

  // One 503 retried, then the list over the body limit refused and split.
  s.sandbox().SetFaults(R"([{"method":"POST","path":"/velora/v1/apps/)" + kApp +
                        R"(/messages/bulk","status":503,"times":1}])");
  auto bulk = Traced({"message", "send-in-bulk", "--body", "@bulk.json"}, "send-in-bulk");
  s.sandbox().SetFaults("[]");
  EXPECT_NE(bulk.err.find("Retrying POST https://us-south.localhost:"), std::string::npos);
  EXPECT_NE(bulk.err.find("(retry 1 of 2): 503"), std::string::npos);
  EXPECT_NE(bulk.err.find("HTTP/1.1 413"), std::string::npos);
  EXPECT_NE(bulk.err.find("bytes in all]"), std::string::npos) << "a body over 64 KiB shown whole";

  // The status comes from a child, whose trace shows as well.
  auto get = Traced({"message", "get", "--message_id", id}, "get");
  EXPECT_NE(get.err.find("GET /velora/v1/apps/" + kApp + "/messages/" + id + "/status"), std::string::npos);

  Traced({"init", "--instance", "push-demo"}, "init");

  // Member names written with escapes, served as the server wrote them.
  s.sandbox().SetFaults(R"([{"method":"GET","path":"/v2/resource_keys","body":)" +
                        json::Write(json::Value(kEscapedKeys)) + "}]");
  auto escaped =
      Traced({"message", "send", "--message", R"({"alert":"Hi"})"}, "escaped names", {{"PN_CACHE", "false"}});
  EXPECT_NE(escaped.err.find(R"("api\u006bey":"[PRIVATE DATA HIDDEN]")"), std::string::npos) << escaped.err;
}

TEST_F(TraceE2e, NothingIsWrittenWhenTheTraceIsOff) {
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace pn::testing::e2e
