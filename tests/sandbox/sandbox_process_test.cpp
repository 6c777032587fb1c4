// The sandbox as a program: its lifetime, certificates, seed errors, fault
// rules, the request log, and robustness against odd input.
#include <gtest/gtest.h>

#include <random>

#include "https.h"
#include "seed.h"
#include "testing/process.h"

namespace pn::sandbox_test {
namespace {

using testing::TempDir;
using testing::ToolPath;

// Run options that differ from the defaults only in their timeout, for runs that are expected to
// end on their own.
testing::RunOptions Within(int timeout_ms) {
  testing::RunOptions options;
  options.timeout_ms = timeout_ms;
  return options;
}

TEST(SandboxProcess, ExitAfterEndsTheProcessAndCertificatesAreReused) {
  TempDir dir;
  std::string state = dir.File("state");
  // --exit-after makes the process stop by itself; the 20000 ms limit turns a hang into timed_out
  // instead of a stuck test.
  auto first = pn::testing::Run(ToolPath("orbit-sandbox"), {"--state-dir", state, "--exit-after", "1"}, Within(20000));
  EXPECT_FALSE(first.timed_out);
  EXPECT_EQ(first.status, 0) << first.err;
  // Only the prefix of the listening line is checked, because the port varies from run to run.
  EXPECT_NE(first.out.find("listening on https://127.0.0.1:"), std::string::npos);
  std::string ca = testing::ReadFile(state + "/ca.pem");
  ASSERT_NE(ca.find("BEGIN CERTIFICATE"), std::string::npos);
  auto second = pn::testing::Run(ToolPath("orbit-sandbox"), {"--state-dir", state, "--exit-after", "1"}, Within(20000));
  EXPECT_EQ(second.status, 0) << second.err;
  // A second run on the same state folder must leave ca.pem byte for byte unchanged, so the
  // certificate is reused rather than made anew.
  EXPECT_EQ(testing::ReadFile(state + "/ca.pem"), ca);
}

// Each bad seed must stop the program with status 1 and an error prefixed by the program name; a
// bad option gives status 2 instead.
TEST(SandboxProcess, BadSeedOrOptionsStopWithAMessage) {
  TempDir dir;
  const std::pair<const char*, const char*> seeds[] = {
      {"not json", "{"},
      {"no account", R"({"accounts":[]})"},
      {"list of texts", R"({"accounts":[{"guid":"a"}],"instances":["x"]})"},
      {"region with a comma", R"({"accounts":[{"guid":"a"}],"instances":[{"region_id":"x,IP:10.0.0.1"}]})"},
      {"bad fault", R"({"accounts":[{"guid":"a"}],"faults":[{"status":"500"}]})"},
      {"unknown refresh key", R"({"accounts":[{"guid":"a"}],"refresh_tokens":[{"token":"t","apikey":"nope"}]})"},
  };
  for (const auto& [name, seed] : seeds) {
    SCOPED_TRACE(name);
    // Every case overwrites the same seed file and reuses the same state folder s.
    testing::WriteFile(dir.File("seed.json"), seed);
    auto r = pn::testing::Run(ToolPath("orbit-sandbox"),
                              {"--state-dir", dir.File("s"), "--seed", dir.File("seed.json"), "--exit-after", "5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("orbit-sandbox: "), std::string::npos);
  }
  // 99999 is above the largest TCP port, 65535, so the option is refused before any seed is read.
  auto r = pn::testing::Run(ToolPath("orbit-sandbox"), {"--port", "99999"});
  EXPECT_EQ(r.status, 2);
}

TEST(SandboxFaults, RulesChangeStatusBodyTypeAndCanDropTheReply) {
  testing::Sandbox sb({.seed_json = kSeed});
  // The first rule applies once, the second swaps only the content type, the third lets one
  // matching refresh through and then answers 400 with a JSON body, and the fourth drops replies
  // under /velora/v1/.
  sb.SetFaults(R"([
    {"path": "/v2/resource_keys", "status": 500, "body": "<html>oops</html>", "content_type": "text/html", "times": 1},
    {"path": "/v2/resource_groups", "content_type": "text/plain"},
    {"method": "POST", "path": "/identity/token", "body_contains": "refresh_token", "skip": 1,
     "status": 400, "body": {"errorCode": "ZVNIM0400E", "requirements": {"code": "X1", "error": "phone"}}},
    {"path": "/velora/v1/*", "drop": true}
  ])");
  auto c = Https(sb);
  // The apikey grant's body has no refresh_token, so the refresh rule does not touch it.
  std::string token = Token(*c, "user-a");
  httplib::Headers auth{{"Authorization", "Bearer " + token}};
  auto keys = c->Get("/v2/resource_keys", auth);
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->status, 500);
  EXPECT_EQ(keys->body, "<html>oops</html>");
  EXPECT_EQ(keys->get_header_value("Content-Type"), "text/html");
  // The first rule is used up, so the same request now reaches the real listing.
  keys = c->Get("/v2/resource_keys", auth);  // "times": 1
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->status, 200);

  auto groups = c->Get("/v2/resource_groups", auth);
  ASSERT_TRUE(groups);
  EXPECT_EQ(groups->status, 200);
  EXPECT_EQ(groups->get_header_value("Content-Type"), "text/plain");
  // The real listing still comes through; only its content type was replaced.
  EXPECT_NE(groups->body.find("rg-a"), std::string::npos);

  // The refresh grant needs Basic client credentials, which set_basic_auth adds to each later
  // request of this client.
  c->set_basic_auth("zv", "zv");
  auto refresh = [&] { return c->Post("/identity/token", "grant_type=refresh_token&refresh_token=rt-seeded", kForm); };
  auto once = refresh();  // "skip": 1
  ASSERT_TRUE(once);
  EXPECT_EQ(once->status, 200);
  auto twice = refresh();
  ASSERT_TRUE(twice);
  // The second matching refresh is the first one the rule answers; its JSON body is served as
  // given.
  EXPECT_EQ(twice->status, 400);
  EXPECT_EQ(TextAt(JsonOf(twice), "errorCode"), "ZVNIM0400E");

  auto push = Https(sb, "us-south.localhost");
  auto dropped = push->Get("/velora/v1/apps/app-1/messages/x", auth);
  EXPECT_FALSE(dropped);  // headers came, the body never did

  // A negative delay is refused when the rules are set, as a std::runtime_error.
  EXPECT_THROW(sb.SetFaults(R"([{"delay_ms": -1}])"), std::runtime_error);
}

TEST(SandboxLog, RequestsAreRecordedInOrderWithHeadersAndBody) {
  testing::Sandbox sb({.seed_json = kSeed});
  auto c = Https(sb);
  // The token request becomes the first record; the listing, sent with a made-up token t, becomes
  // the second.
  Token(*c, "user-a");
  c->Get("/v2/resource_instances?resource_group_id=rg-a&x=%20", {{"Authorization", "Bearer t"}});
  json::Value log = sb.Requests();
  // The sandbox is new, so the log holds just these two requests.
  ASSERT_EQ(log.items().size(), 2u);
  const json::Value& token = log.items()[0];
  EXPECT_EQ(TextAt(token, "method"), "POST");
  EXPECT_EQ(TextAt(token, "path"), "/identity/token");
  EXPECT_NE(TextAt(token, "body").find("apikey=user-a"), std::string::npos);
  const json::Value& listing = log.items()[1];
  // The query is stored as sent, with the percent escape left undecoded.
  EXPECT_EQ(TextAt(listing, "query"), "resource_group_id=rg-a&x=%20");
  EXPECT_EQ(TextAt(*listing.find("headers"), "Authorization"), "Bearer t");
  // The Host header is recorded as the client sent it: the loopback address and the sandbox's
  // port.
  EXPECT_EQ(TextAt(*listing.find("headers"), "Host"), "127.0.0.1:" + std::to_string(sb.port()));

  // The same log over HTTPS needs the control token of the state folder.
  auto denied = c->Get("/__sandbox/requests");
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->status, 403);
  auto allowed =
      c->Get("/__sandbox/requests", {{"X-Sandbox-Control", testing::ReadFile(sb.state_dir() + "/control-token")}});
  ASSERT_TRUE(allowed);
  // Still two entries after the denied and allowed calls, so requests to the /__sandbox/ routes
  // are not added to the log.
  EXPECT_EQ(JsonOf(allowed).items().size(), 2u);
}

// Random and mutated bodies, queries and headers: every reply is an answer
// (never a crash), and the sandbox keeps serving.
TEST(SandboxRobustness, OddInputGetsAnAnswer) {
  testing::Sandbox sb({.seed_json = kSeed});
  auto c = Https(sb, "us-south.localhost");
  std::string token = Token(*c, "key-app-1");
  // A fixed seed makes every run send the same inputs, so a failure can be reproduced.
  std::mt19937 rng(20261216);
  // Starting points for mutation: valid push bodies, a refresh form, 3000 characters of nested
  // brackets and a truncated percent escape.
  const std::string seeds[] = {R"({"message":{"alert":"a"},"target":{"deviceIds":["x"]}})",
                               R"([{"message":{"alert":"a"}}])", "grant_type=refresh_token&refresh_token=a%20b",
                               std::string(1500, '[') + std::string(1500, ']'), "apikey=%"};
  const char* paths[] = {"/identity/token", "/velora/v1/apps/app-1/messages", "/velora/v1/apps/app-1/messages/bulk",
                         "/v2/resource_instances"};
  // Header values and queries stay printable: the client would not send
  // line breaks, and the server would refuse them before any service runs.
  auto mutate = [&](std::string s, bool printable = false) {
    // Each call makes between 1 and 8 edits.
    int edits = 1 + static_cast<int>(rng() % 8);
    // The loop stops once the string is empty, because rng() % s.size() would otherwise divide by
    // zero.
    for (int i = 0; i < edits && !s.empty(); ++i) {
      std::size_t at = rng() % s.size();
      switch (rng() % 3) {
        // 33 + rng() % 94 spans 33 to 126, the visible ASCII characters without space.
        case 0: s[at] = static_cast<char>(printable ? 33 + rng() % 94 : rng() % 256); break;
        // erase stops at the end of the string, so removing up to 4 characters near the end is
        // harmless.
        case 1: s.erase(at, 1 + rng() % 4); break;
        // A copy of 1 to 8 characters from elsewhere in the string is inserted; substr stops at
        // the end of the string.
        default: s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 8)); break;
      }
    }
    return s;
  };
  for (int i = 0; i < 200; ++i) {
    std::string body = mutate(seeds[rng() % std::size(seeds)]);
    std::string path = paths[rng() % std::size(paths)];
    httplib::Headers headers{
        {"Authorization", i % 3 ? "Bearer " + mutate(token, true) : "Basic " + mutate("enY6eA==", true)}};
    const char* type = i % 2 ? "application/json" : kForm;
    // Listing paths are sent as GET with a mutated group query and no body; the others are sent as
    // POST with the mutated body.
    auto res = path.starts_with("/v2") ? c->Get(path + "?resource_group_id=" + mutate("%41b", true), headers)
                                       : c->Post(path, headers, body, type);
    ASSERT_TRUE(res) << "no answer to " << path;
    // Any final status is accepted; what matters is that a reply came.
    EXPECT_GE(res->status, 200);
  }
  auto long_path = c->Get("/velora/v1/" + std::string(6000, 'a'));
  ASSERT_TRUE(long_path);
  // A 6000-character path is refused with 414 instead of reaching a service.
  EXPECT_EQ(long_path->status, 414);
  // After all this input, the sandbox still issues tokens.
  EXPECT_FALSE(Token(*c, "key-app-1").empty());
}

}  // namespace
}  // namespace pn::sandbox_test
