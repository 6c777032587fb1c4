// The token clients against the platform stand-in's token service; error
// replies and foreign endpoints come from its fault rules.
#include <gtest/gtest.h>

#include <chrono>

#include "base/json/write.h"
#include "rest/client.h"
#include "testing/result_matchers.h"
#include "testing/sandbox.h"
#include "testing/scoped_env.h"
#include "tokens/errors.h"
#include "tokens/iam.h"
#include "tokens/uaa.h"

using ::pn::testing::FailsWith;
namespace pn::tokens {
namespace {

using pn::testing::Sandbox;
using pn::testing::SandboxOptions;

// The seeded client secret matches the basic credentials the client sends by default, so default
// requests authenticate; "old-refresh" is marked expired for RealExpiredRefreshToken.
const char* kSeed = R"({
  "accounts": [{"guid": "acc-1", "name": "A", "owner": "o@example.com", "ims": "1"}],
  "users": [{"apikey": "user-key", "email": "dev@example.com", "name": "Dev", "iam_id": "OrbitID-1", "account": "acc-1"}],
  "refresh_tokens": [{"token": "seeded-refresh", "apikey": "user-key"},
                     {"token": "old-refresh", "apikey": "user-key", "expired": true}],
  "client_secret": "zv"
})";

// One sandbox for the whole suite; the environment points the default
// transport at its certificate authority.
class TokenClientsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Created once and held by static pointers so the server outlives every test in the suite;
    // TearDownTestSuite deletes them.
    sandbox_ = new Sandbox(SandboxOptions{.seed_json = kSeed});
    env_ = new pn::testing::ScopedEnv();
    // Each variable goes through ScopedEnv so the outer environment comes back when the suite
    // ends.
    for (const auto& [name, value] : sandbox_->Env()) env_->Set(name, value);
  }
  static void TearDownTestSuite() {
    // The environment is restored before the sandbox stops, the reverse of setup.
    delete env_;
    delete sandbox_;
  }
  // Clears the fault rules after each test so a one-shot answer a test did not consume cannot leak
  // into the next.
  void TearDown() override { sandbox_->SetFaults("[]"); }

  static iam::Config IAMConfig() { return iam::DefaultConfig(sandbox_->url()); }
  // Each call builds a new client, so a test can change the config or environment before asking.
  static std::unique_ptr<iam::Interface> IAM(iam::Config config = IAMConfig()) {
    return iam::NewClient(std::move(config), rest::Client());
  }
  static std::unique_ptr<uaa::Interface> UAA() {
    // UAA requests go under /uaa on the same sandbox, with client id "cf" and an empty secret,
    // which is why the basic credentials below are "cf:".
    return uaa::NewClient(uaa::Config{sandbox_->url() + "/uaa", "cf", ""}, rest::Client());
  }
  // Makes the next request to `path` answer `status` with `body`.
  static void Answer(const std::string& path, int status, const std::string& body,
                     const std::string& content_type = "application/json") {
    // "times": 1 makes the rule fire once; the new list replaces any earlier one, so only the last
    // Answer is active.
    json::Value rule(
        json::Object{{"path", path}, {"times", 1}, {"status", status}, {"body", body}, {"content_type", content_type}});
    sandbox_->SetFaults(json::Write(json::Value(json::Array{rule})));
  }
  // The last request the sandbox saw.
  static json::Value LastRequest() {
    json::Value log = sandbox_->Requests();
    // An empty log gives a null Value rather than failing on back().
    return log.items().empty() ? json::Value() : log.items().back();
  }
  static std::string Header(const json::Value& request, const std::string& name) {
    for (const auto& m : request.find("headers")->members())
      if (strcasecmp(m.key.c_str(), name.c_str()) == 0) return m.value.text();
    return "<none>";
  }

  static Sandbox* sandbox_;
  static pn::testing::ScopedEnv* env_;
};

Sandbox* TokenClientsTest::sandbox_ = nullptr;
pn::testing::ScopedEnv* TokenClientsTest::env_ = nullptr;

TEST_F(TokenClientsTest, RefreshGrantOnTheWire) {
  // "seeded-refresh" is a live token from the seed, so this exercises the real grant, not a fault
  // rule.
  auto token = IAM()->GetToken(iam::RefreshTokenRequest("seeded-refresh"));
  ASSERT_TRUE(token) << token.error().message();
  EXPECT_EQ(token->TokenType, "Bearer");
  EXPECT_FALSE(token->AccessToken.empty());
  EXPECT_FALSE(token->RefreshToken.empty());
  EXPECT_FALSE(token->Expiry.IsZero());

  json::Value request = LastRequest();
  EXPECT_EQ(request.find("method")->text(), "POST");
  EXPECT_EQ(request.find("path")->text(), "/identity/token");
  // The form is compared byte for byte, field order included.
  EXPECT_EQ(request.find("body")->text(),
            "grant_type=refresh_token&refresh_token=seeded-refresh&response_type=cloud_iam");
  EXPECT_EQ(Header(request, "Authorization"), "Basic enY6enY=");  // "zv:zv"
  EXPECT_EQ(Header(request, "Accept"), "application/json");
  EXPECT_EQ(Header(request, "Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(TokenClientsTest, ClientSecretIsASetting) {
  // Overrides the client secret only inside this test; the sandbox then rejects the grant, but the
  // header shows the new secret was sent.
  pn::testing::ScopedEnv env{{"PN_IAM_CLIENT_SECRET", "other"}};
  auto token = IAM()->GetToken(iam::RefreshTokenRequest("seeded-refresh"));
  ASSERT_FALSE(token);  // the sandbox knows the built-in secret only
  EXPECT_EQ(Header(LastRequest(), "Authorization"), "Basic enY6b3RoZXI=");
}

TEST_F(TokenClientsTest, FormForUAATokensAndEmptyTokenEndpoint) {
  iam::Config config = IAMConfig();
  // With no token endpoint set, the request still goes to /identity/token, as asserted below.
  config.TokenEndpoint.clear();
  // The option asks for a second response type and repeats refresh_token; the body shows the types
  // joined by a comma (%2C), refresh_token sent once, and the uaa client fields added.
  auto request = iam::RefreshTokenRequest("seeded-refresh", {[](TokenRequest& r) {
                                            r.SetResponseType({"cloud_iam", "uaa"});
                                            r.SetTokenParam("refresh_token", "seeded-refresh");
                                          }});
  IAM(config)->GetToken(request);
  json::Value sent = LastRequest();
  EXPECT_EQ(sent.find("path")->text(), "/identity/token");
  EXPECT_EQ(sent.find("body")->text(),
            "grant_type=refresh_token&refresh_token=seeded-refresh&response_type=cloud_iam%2Cuaa"
            "&uaa_client_id=cf&uaa_client_secret=");
}

TEST_F(TokenClientsTest, IAMErrorMapping) {
  struct Case {
    int status;
    std::string body, content_type;
    std::string want_text;
    bool (*typed)(const Error&);
  };
  // Turns a type into a plain function pointer that checks the error's detail type; the null
  // pointer argument only carries T.
  auto is = []<class T>(T*) { return +[](const Error& e) { return e.As<T>() != nullptr; }; };
  // Each case gives one status, body and content type; an empty want_text skips the message check.
  const Case cases[] = {
      {400, R"({"errorCode":"ZVNIM0408E","errorMessage":"expired","errorDetails":""})", "application/json", "expired",
       is((RefreshTokenExpiryError*)nullptr)},
      {400, R"({"errorCode":"ZVNIM0408E","errorMessage":"m","errorDetails":"details win"})", "application/json",
       "details win", is((RefreshTokenExpiryError*)nullptr)},
      {400, R"({"errorCode":"ZVNIM0407E","errorMessage":"bad"})", "application/json", "Invalid token: bad",
       is((InvalidTokenError*)nullptr)},
      {400, R"({"errorCode":"ZVNIM0400E","errorMessage":"top","requirements":{"code":"R1","error":"needs 2fa"}})",
       "application/json", "", is((ExternalAuthenticationError*)nullptr)},
      {409, R"({"errorCode":"ZVNIM9999E","errorMessage":"boom"})", "application/json", "", is((ServerError*)nullptr)},
      {500, "<html>down</html>", "text/html",
       "Error response from server. Status code: 500; message: <html>down</html>", is((rest::ErrorResponse*)nullptr)},
      {403, R"({"message":"no code"})", "application/json",
       R"(Error response from server. Status code: 403; message: {"message":"no code"})",
       is((rest::ErrorResponse*)nullptr)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Each Answer replaces the previous rule, so every case sees only its own reply.
    Answer("/identity/token", c.status, c.body, c.content_type);
    auto token = IAM()->GetToken(iam::RefreshTokenRequest("seeded-refresh"));
    ASSERT_FALSE(token);
    EXPECT_TRUE(c.typed(token.error()));
    if (!c.want_text.empty()) {
      EXPECT_THAT(token, FailsWith(c.want_text));
    }
  }

  // Repeated outside the table to check the typed error's fields, not just its kind; the
  // requirements object supplies the code and message.
  Answer("/identity/token", 400, R"({"errorCode":"ZVNIM0400E","requirements":{"code":"R1","error":"needs 2fa"}})");
  // The fault rule supplies the reply, so the unknown token "x" does not matter here.
  auto external = IAM()->GetToken(iam::RefreshTokenRequest("x")).error();
  ASSERT_NE(external.As<ExternalAuthenticationError>(), nullptr);
  EXPECT_EQ(external.As<ExternalAuthenticationError>()->ErrorCode, "R1");
  EXPECT_EQ(external.As<ExternalAuthenticationError>()->ErrorMessage, "needs 2fa");

  Answer("/identity/token", 409, R"({"errorCode":"ZVNIM9999E","errorMessage":"boom"})");
  auto server = IAM()->GetToken(iam::RefreshTokenRequest("x")).error();
  ASSERT_NE(server.As<ServerError>(), nullptr);
  EXPECT_EQ(server.As<ServerError>()->StatusCode, 409);
  EXPECT_EQ(server.As<ServerError>()->ErrorCode, "ZVNIM9999E");
  EXPECT_EQ(server.As<ServerError>()->Description, "boom");
}

TEST_F(TokenClientsTest, RealExpiredRefreshToken) {
  // The seed marks this token expired, so the sandbox itself, not a fault rule, produces the
  // expiry error.
  auto token = IAM()->GetToken(iam::RefreshTokenRequest("old-refresh"));
  ASSERT_FALSE(token);
  EXPECT_NE(token.error().As<RefreshTokenExpiryError>(), nullptr) << token.error().message();
}

TEST_F(TokenClientsTest, SuccessRepliesThatDoNotFit) {
  // An empty 200 body is an error of its own, not a token.
  Answer("/identity/token", 200, "");
  EXPECT_THAT(IAM()->GetToken(iam::RefreshTokenRequest("x")), FailsWith("empty response body"));
  // This 200 reply lacks token_type and has a fractional expiration; the client rejects it.
  Answer("/identity/token", 200, R"({"access_token":"a","expiration":1.5})");
  EXPECT_FALSE(IAM()->GetToken(iam::RefreshTokenRequest("x")));
  Answer("/identity/token", 200, R"({"access_token":"a","token_type":"Bearer","ims_user_id":42,"expiration":100})");
  auto token = IAM()->GetToken(iam::RefreshTokenRequest("x"));
  ASSERT_TRUE(token);
  EXPECT_EQ(token->IMSUserID, 42);
  // expiration is read as Unix seconds, and a reply without refresh_token leaves it empty.
  EXPECT_EQ(token->Expiry, hostconfig::Time::FromUnix(100));
  EXPECT_EQ(token->RefreshToken, "");
}

TEST_F(TokenClientsTest, DiscoveryAndPhoneFactor) {
  Answer("/identity/.well-known/openid-configuration", 200,
         R"({"authorization_endpoint":"a","token_endpoint":"t","passcode_endpoint":"p"})");
  auto endpoint = IAM()->GetEndpoint();
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(endpoint->TokenURL, "t");
  EXPECT_EQ(endpoint->PasscodeURL, "p");
  EXPECT_EQ(LastRequest().find("method")->text(), "GET");
  EXPECT_EQ(Header(LastRequest(), "Authorization"), "<none>");

  Answer("/identity/initiate_ims_2fa", 200, R"({"authenticationToken":"auth-1"})");
  // Only username is set; the body shows response_type sent even when empty.
  TokenRequest request("password");
  request.SetTokenParam("username", "u");
  auto started = IAM()->InitiateIMSPhoneFactor(request);
  ASSERT_TRUE(started);
  EXPECT_EQ(*started, "auth-1");
  EXPECT_EQ(LastRequest().find("body")->text(), "grant_type=password&response_type=&username=u");
  EXPECT_EQ(Header(LastRequest(), "Authorization"), "Basic enY6enY=");
}

TEST_F(TokenClientsTest, UAATokenGrant) {
  Answer("/uaa/oauth/token", 200,
         R"({"access_token":"ua","refresh_token":"ur","token_type":"bearer","expires_in":3600,"scope":"s"})");
  // Bracketing the call with clock reads lets the expiry, taken from expires_in, be checked
  // without a fixed time: 3600 s after some moment in [before, after].
  auto before = std::chrono::system_clock::now();
  auto request = uaa::RefreshTokenRequest("r1", {[](TokenRequest& r) { r.SetTokenParam("scope", "openid"); }});
  auto token = UAA()->GetToken(request);
  auto after = std::chrono::system_clock::now();
  ASSERT_TRUE(token) << token.error().message();
  EXPECT_EQ(token->AccessToken, "ua");
  EXPECT_EQ(token->TokenType, "bearer");
  auto seconds = [](auto tp) {
    return std::chrono::duration_cast<std::chrono::seconds>(tp.time_since_epoch()).count();
  };
  EXPECT_GE(token->Expiry.unix_seconds, seconds(before) + 3600);
  EXPECT_LE(token->Expiry.unix_seconds, seconds(after) + 3600);
  json::Value sent = LastRequest();
  EXPECT_EQ(sent.find("body")->text(),
            "grant_type=refresh_token&refresh_token=r1&response_type=uaa&scope=&scope=openid");
  EXPECT_EQ(Header(sent, "Authorization"), "Basic Y2Y6");  // "cf:"

  Answer("/uaa/oauth/token", 200, R"({"access_token":"x"})");
  UAA()->ConnectToIAM("iam-access");
  EXPECT_EQ(LastRequest().find("body")->text(), "grant_type=iam_token&iam_token=iam-access&response_type=uaa&scope=");

  Answer("/uaa/oauth/token/disconnect", 200, "");
  // The Authorization value is passed through verbatim, scheme included.
  EXPECT_TRUE(UAA()->DisconnectIAM("bearer uaa-token"));
  EXPECT_EQ(Header(LastRequest(), "Authorization"), "bearer uaa-token");
}

TEST_F(TokenClientsTest, UAAErrorMapping) {
  struct Case {
    std::string body;
    bool (*typed)(const Error&);
  };
  auto is = []<class T>(T*) { return +[](const Error& e) { return e.As<T>() != nullptr; }; };
  const Case cases[] = {
      {R"({"error":"invalid-token","error_description":"d"})", is((InvalidTokenError*)nullptr)},
      {R"({"error":"invalid_token","error_description":"d"})", is((ServerError*)nullptr)},
      {R"({"error":"invalid_grant","error_description":"d"})", is((InvalidGrantTypeError*)nullptr)},
      {R"({"error":"","error_description":"d"})", is((rest::ErrorResponse*)nullptr)},
      {R"(not json)", is((rest::ErrorResponse*)nullptr)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Answer("/uaa/oauth/token", 401, c.body);
    auto token = UAA()->GetToken(uaa::RefreshTokenRequest("r"));
    ASSERT_FALSE(token);
    EXPECT_TRUE(c.typed(token.error())) << token.error().message();
  }
}

TEST(TokenRequestTest, SetValueLastParameterValueWins) {
  TokenRequest request("password");
  request.SetTokenParam("a", "1");
  request.SetTokenParam("a", "2");
  Form form{{"grant_type", {"old", "older"}}, {"keep", {"k"}}};
  // SetValue overwrites the request's own fields in `form`, adds an empty response_type when unset
  // and leaves other keys alone; for a repeated SetTokenParam the last value wins.
  request.SetValue(form);
  EXPECT_EQ(form, (Form{{"a", {"2"}}, {"grant_type", {"password"}}, {"keep", {"k"}}, {"response_type", {""}}}));
}

}  // namespace
}  // namespace pn::tokens
