// The push service: sending, storing and fetching messages on the regional
// host, and its refusals in the "errors"/"message" shapes.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "https.h"
#include "seed.h"

namespace pn::sandbox_test {
namespace {

// The message collection of app-1, which seed.h places in us-south under account acc-a with the
// key key-app-1, so only the us-south host and that key's token reach it.
constexpr const char* kApp1 = "/velora/v1/apps/app-1/messages";

class PushServiceTest : public ::testing::Test {
 protected:
  // The suite shares one sandbox, created before the first test and deleted after the last, so
  // messages stored by earlier tests stay on the server and each test relies on fresh message ids
  // rather than an empty store.
  static void SetUpTestSuite() { sb_ = new testing::Sandbox({.seed_json = kSeed}); }
  static void TearDownTestSuite() { delete sb_; }

  // A client on the us-south host with a token of the instance's key.
  std::unique_ptr<httplib::Client> Push(const std::string& region = "us-south", const std::string& key = "key-app-1") {
    // The region becomes a subdomain of localhost, so the region argument chooses which regional
    // host answers.
    auto c = Https(*sb_, region + ".localhost");
    // The token is fetched over this same client before the default header is set, so the token
    // request itself goes out without a bearer header.
    std::string token = Token(*c, key);
    // Default headers ride on every later request of this client, so callers never repeat the
    // bearer header.
    c->set_default_headers({{"Authorization", "Bearer " + token}});
    return c;
  }
  static testing::Sandbox* sb_;
};
testing::Sandbox* PushServiceTest::sb_ = nullptr;

TEST_F(PushServiceTest, SendStoresTheMessageAndGetReturnsIt) {
  auto c = Push();
  // The send answers 202 and echoes the stored model: a generated messageId, the message as given
  // and the validate flag.
  auto sent =
      c->Post(kApp1, R"({"message":{"alert":"Hi","url":"https://x"},"target":{"platforms":["G"]},"validate":false})",
              "application/json");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 202);
  json::Value reply = JsonOf(sent);
  std::string id = TextAt(reply, "messageId");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(TextAt(*reply.find("message"), "alert"), "Hi");
  EXPECT_EQ(reply.find("validate")->as_bool(), false);

  auto got = c->Get(std::string(kApp1) + "/" + id);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  // Fetching by id must give back exactly the model the send replied with, compared as parsed JSON
  // rather than as text.
  EXPECT_EQ(JsonOf(got), reply);

  auto status = c->Get(std::string(kApp1) + "/" + id + "/status", {{"Accept", "application/json"}});
  ASSERT_TRUE(status);
  // This compares the raw body, so the status reply must be exactly this compact form with no
  // spaces.
  EXPECT_EQ(status->body, R"({"status":"SENT"})");
}

TEST_F(PushServiceTest, BulkSendAnswersOneModelPerMessageInOrder) {
  auto c = Push();
  auto res = c->Post(std::string(kApp1) + "/bulk", R"([{"message":{"alert":"one"}},{"message":{"alert":"two"}}])",
                     "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 202);
  json::Value reply = JsonOf(res);
  ASSERT_TRUE(reply.is_array());
  ASSERT_EQ(reply.items().size(), 2u);
  EXPECT_EQ(TextAt(*reply.items()[1].find("message"), "alert"), "two");
  // Each element of a bulk send gets its own id, and the replies keep the order of the request
  // array.
  EXPECT_NE(TextAt(reply.items()[0], "messageId"), TextAt(reply.items()[1], "messageId"));
  // An empty bulk array is accepted with 202 and answers an empty array, not a refusal.
  auto empty = c->Post(std::string(kApp1) + "/bulk", "[]", "application/json");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 202);
  EXPECT_EQ(empty->body, "[]");
}

// Whatever the status, every refusal here must carry a JSON body whose errors array has a first
// entry with a non-empty message.
TEST_F(PushServiceTest, RefusalsAndTheirShapes) {
  struct Case {
    const char* name;
    std::string path;
    std::string body;  // empty: GET
    const char* content_type;
    int status;
  };
  const std::string bulk = std::string(kApp1) + "/bulk";
  // app-2 exists but lives in eu-gb, so the us-south host answers 404 for it, the same as for an
  // app that does not exist.
  const Case cases[] = {
      {"not json", kApp1, "{\"message\":", "application/json", 400},
      {"array for one", kApp1, "[]", "application/json", 400},
      {"no message", kApp1, R"({"settings":{}})", "application/json", 400},
      {"alert not text", kApp1, R"({"message":{"alert":3}})", "application/json", 400},
      {"empty alert", kApp1, R"({"message":{"alert":""}})", "application/json", 400},
      {"device ids not texts", kApp1, R"({"message":{"alert":"a"},"target":{"deviceIds":[1]}})", "application/json",
       400},
      {"validate not boolean", kApp1, R"({"message":{"alert":"a"},"validate":"yes"})", "application/json", 400},
      {"wrong content type", kApp1, R"({"message":{"alert":"a"}})", "text/plain", 415},
      {"bulk object", bulk, R"({"message":{"alert":"a"}})", "application/json", 400},
      {"bulk null message", bulk, R"([{"message":{"alert":"a"}},{"message":null}])", "application/json", 400},
      {"unknown app", "/velora/v1/apps/nope/messages", R"({"message":{"alert":"a"}})", "application/json", 404},
      {"app of another region", "/velora/v1/apps/app-2/messages", R"({"message":{"alert":"a"}})", "application/json",
       404},
      {"unknown message", std::string(kApp1) + "/nope", "", "", 404},
      {"unknown route", "/velora/v1/apps", "", "", 404},
  };
  auto c = Push();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // An empty body selects GET, which sends no content type; the two GET cases reach the unknown
    // message and the unknown route.
    auto res = k.body.empty() ? c->Get(k.path) : c->Post(k.path, k.body, k.content_type);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, k.status);
    json::Value doc = JsonOf(res);
    // The raw body goes into the failure message so that an unexpected shape can be read in the
    // log.
    ASSERT_TRUE(doc.find("errors")) << res->body;
    EXPECT_FALSE(TextAt(doc.find("errors")->items().at(0), "message").empty());
  }
}

TEST_F(PushServiceTest, TokensAreChecked) {
  auto anonymous = Https(*sb_, "us-south.localhost");
  auto res = anonymous->Post(kApp1, R"({"message":{"alert":"a"}})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  // A missing token is refused with 401 and a top-level message member, not the errors array the
  // push refusals use.
  EXPECT_FALSE(TextAt(JsonOf(res), "message").empty());

  // key-app-b is the key of app-b in account acc-b, so its token is valid but not for app-1, which
  // gives 403 rather than 401.
  auto other_account = Push("us-south", "key-app-b");
  res = other_account->Post(kApp1, R"({"message":{"alert":"a"}})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  // A message is visible only under the application that stored it.
  auto sent = Push()->Post(kApp1, R"({"message":{"alert":"a"}})", "application/json");
  std::string id = TextAt(JsonOf(sent), "messageId");
  // The id was stored under app-1; looking it up under app-b, which this token may read, must give
  // 404.
  res = other_account->Get("/velora/v1/apps/app-b/messages/" + id);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

TEST_F(PushServiceTest, ConcurrentClientsAllSucceedWithDistinctIds) {
  // Six threads each send eight messages and read each one back, every thread with its own client
  // and token.
  constexpr int kThreads = 6, kEach = 8;
  std::vector<std::vector<std::string>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto c = Push();
      for (int i = 0; i < kEach; ++i) {
        auto res = c->Post(kApp1, R"({"message":{"alert":"x"}})", "application/json");
        // A failed or refused send gives an empty id, and an id is recorded only when reading it
        // back answers 200.
        std::string id = res && res->status == 202 ? TextAt(JsonOf(res), "messageId") : "";
        auto got = c->Get(std::string(kApp1) + "/" + id);
        // Each thread appends only to its own ids[t], so the vectors need no lock.
        if (got && got->status == 200) ids[t].push_back(id);
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  // 6 × 8 = 48 distinct ids are expected; because the set collapses duplicates, a repeated id or a
  // lost message brings the count below 48.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace pn::sandbox_test
