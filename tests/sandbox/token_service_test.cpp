// The token service: both grants, the claims of its tokens, and its refusals
// in the service's JSON error form.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "codec.h"
#include "https.h"
#include "seed.h"

namespace pn::sandbox_test {
namespace {

// All tests of the suite share one sandbox; refreshing does not use up a refresh token, so
// rt-seeded stays valid for every test.
class TokenServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sb_ = new testing::Sandbox({.seed_json = kSeed}); }
  static void TearDownTestSuite() { delete sb_; }
  static testing::Sandbox* sb_;
};
testing::Sandbox* TokenServiceTest::sb_ = nullptr;

// Takes the text between the first and second dots of the token, decodes it as unpadded URL-safe
// base64 and parses it as JSON; a failed decode is recorded as a test failure, and any failure
// returns an empty Value.
json::Value PayloadOf(const std::string& jwt) {
  auto first = jwt.find('.'), second = jwt.find('.', first + 1);
  std::string b64 = jwt.substr(first + 1, second - first - 1);
  auto raw = base64::Decode(b64, base64::kRawUrl);
  EXPECT_TRUE(raw) << b64;
  auto doc = json::Parse(raw ? *raw : "");
  return doc ? *doc : json::Value();
}

TEST_F(TokenServiceTest, ApiKeyGrantIssuesBearerTokenWithClaims) {
  auto c = Https(*sb_);
  auto res = c->Post("/identity/token",
                     std::string("grant_type=") + kApiKeyGrant + "&apikey=user-a&response_type=cloud_iam", kForm);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  json::Value reply = JsonOf(res);
  EXPECT_EQ(TextAt(reply, "token_type"), "Bearer");
  EXPECT_FALSE(TextAt(reply, "refresh_token").empty());
  ASSERT_TRUE(reply.find("expires_in") && reply.find("expiration"));
  // The default lifetime is 3600 seconds; TokenServiceKnobs shows the seed can change it.
  EXPECT_EQ(reply.find("expires_in")->to_int64(), 3600);

  json::Value claims = PayloadOf(TextAt(reply, "access_token"));
  EXPECT_EQ(TextAt(claims, "iam_id"), "OrbitID-A");
  EXPECT_EQ(TextAt(claims, "email"), "a@example.com");
  EXPECT_EQ(TextAt(claims, "sub"), "a@example.com");
  EXPECT_EQ(TextAt(claims, "sub_type"), "user");
  ASSERT_TRUE(claims.find("account"));
  EXPECT_EQ(TextAt(*claims.find("account"), "bss"), "acc-a");
  EXPECT_EQ(TextAt(*claims.find("account"), "ims"), "111");
  auto iat = claims.find("iat")->to_int64(), exp = claims.find("exp")->to_int64();
  // to_int64 returns an empty result for missing or non-integer values, so both claims are checked
  // before they are dereferenced.
  ASSERT_TRUE(iat && exp);
  // exp minus iat equals expires_in, and the reply's expiration equals the exp claim.
  EXPECT_EQ(*exp - *iat, 3600);
  EXPECT_EQ(reply.find("expiration")->to_int64(), exp);
}

TEST_F(TokenServiceTest, ServiceKeyTokenIsAServiceId) {
  auto c = Https(*sb_);
  // A token for a service key carries subject type ServiceId and the account of the key's
  // instance, acc-a for app-1.
  json::Value claims = PayloadOf(Token(*c, "key-app-1"));
  EXPECT_EQ(TextAt(claims, "sub_type"), "ServiceId");
  EXPECT_EQ(TextAt(*claims.find("account"), "bss"), "acc-a");
}

TEST_F(TokenServiceTest, RefreshGrantRenewsAndOldRefreshTokenStaysUsable) {
  auto c = Https(*sb_);
  // With no client_secret in kSeed, the client zv with secret zv is accepted for the refresh
  // grant.
  c->set_basic_auth("zv", "zv");
  for (int round = 0; round < 2; ++round) {  // the same refresh token twice: concurrent renewals must not fail
    auto res =
        c->Post("/identity/token", "grant_type=refresh_token&refresh_token=rt-seeded&response_type=cloud_iam", kForm);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    json::Value reply = JsonOf(res);
    EXPECT_EQ(TextAt(PayloadOf(TextAt(reply, "access_token")), "iam_id"), "OrbitID-A");
    // Every renewal issues a new refresh token, yet rt-seeded still works in the second round.
    EXPECT_NE(TextAt(reply, "refresh_token"), "rt-seeded");
  }
}

TEST_F(TokenServiceTest, RefusalsUseTheErrorForm) {
  struct Case {
    const char* name;
    std::string body;
    const char* content_type;
    const char* client;  // "id:secret" or nullptr
    int status;
    const char* code;
  };
  const std::string apikey_grant = std::string("grant_type=") + kApiKeyGrant;
  // A JSON body and broken escapes share one code, a missing grant type and a missing key share
  // another, and every client failure, including the unknown id cf, answers 401 with one code.
  const Case cases[] = {
      {"json body", R"({"grant_type":"refresh_token"})", "application/json", nullptr, 400, "ZVNIM0109E"},
      {"bad escape", "grant_type=refresh_token&refresh_token=%zz", kForm, "zv:zv", 400, "ZVNIM0109E"},
      {"truncated escape", apikey_grant + "&apikey=%4", kForm, nullptr, 400, "ZVNIM0109E"},
      {"no grant type", "apikey=user-a", kForm, nullptr, 400, "ZVNIM0102E"},
      {"unknown grant", "grant_type=password&username=a", kForm, nullptr, 400, "ZVNIM0101E"},
      {"no api key", apikey_grant, kForm, nullptr, 400, "ZVNIM0102E"},
      {"unknown api key", apikey_grant + "&apikey=nope", kForm, nullptr, 400, "ZVNIM0415E"},
      {"refresh without client", "grant_type=refresh_token&refresh_token=rt-seeded", kForm, nullptr, 401, "ZVNIM0105E"},
      {"refresh wrong client", "grant_type=refresh_token&refresh_token=rt-seeded", kForm, "cf:", 401, "ZVNIM0105E"},
      {"refresh wrong secret", "grant_type=refresh_token&refresh_token=rt-seeded", kForm, "zv:no", 401, "ZVNIM0105E"},
      {"unknown refresh token", "grant_type=refresh_token&refresh_token=nope", kForm, "zv:zv", 400, "ZVNIM0408E"},
      {"expired refresh token", "grant_type=refresh_token&refresh_token=rt-old", kForm, "zv:zv", 400, "ZVNIM0408E"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = Https(*sb_);
    httplib::Headers headers;
    // The client's id:secret pair is base64-encoded into a Basic header; nullptr sends no
    // Authorization header.
    if (k.client) headers.emplace("Authorization", "Basic " + base64::Encode(k.client));
    auto res = c->Post("/identity/token", headers, k.body, k.content_type);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, k.status);
    // Refusals must declare JSON even when the request body was JSON or form-encoded.
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    json::Value reply = JsonOf(res);
    EXPECT_EQ(TextAt(reply, "errorCode"), k.code) << res->body;
    EXPECT_FALSE(TextAt(reply, "errorMessage").empty());
    // errorDetails must be present, but its content is not checked.
    EXPECT_TRUE(reply.find("errorDetails"));
  }
}

TEST(TokenServiceKnobs, ClientSecretAndTokenLifetimeComeFromTheSeed) {
  // client_secret zx replaces the accepted secret, and an access_token_ttl of 0 makes tokens
  // expire at once.
  testing::Sandbox sb({.seed_json = R"({"accounts":[{"guid":"acc"}],"users":[{"apikey":"u","email":"u@x"}],
                                         "refresh_tokens":[{"token":"rt","apikey":"u"}],
                                         "client_secret":"zx","access_token_ttl":0})"});
  auto c = Https(sb);
  auto refresh = [&](const char* secret) {
    // The client id stays zv; only the secret varies, so the two calls show that the seed's secret
    // decides the outcome.
    c->set_basic_auth("zv", secret);
    auto res = c->Post("/identity/token", "grant_type=refresh_token&refresh_token=rt", kForm);
    return res ? res->status : -1;
  };
  EXPECT_EQ(refresh("zz"), 401);
  EXPECT_EQ(refresh("zx"), 200);
  // A lifetime of 0 issues tokens that have already expired.
  std::string token = Token(*c, "u");
  ASSERT_FALSE(token.empty());
  // The token is issued but refused when used, with the same 401 as a tampered one.
  auto res = c->Get("/v2/resource_instances", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
}

}  // namespace
}  // namespace pn::sandbox_test
