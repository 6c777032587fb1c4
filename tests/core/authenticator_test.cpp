/*
 * Checks the authenticators that put an Authorization header on a net::Request. It covers the
 * validation messages for bad or missing settings, the fixed Basic, Bearer and no-auth signers,
 * and the IAM and Datara signers, which fetch tokens from a LoopbackServer on this machine. Signed
 * runs each authenticator through Authenticate and turns the outcome into the header text or an
 * "error: " message, so every case compares plain strings. The IAM tests count the requests the
 * server saw to show caching, refetching of expired tokens, one fetch shared among threads, and
 * background renewal. They call WaitForTokenRenewals before counting so a renewal still in flight
 * is counted, and Gate holds a reply back so a test can watch the signer while a renewal is
 * pending.
 */
#include "core/authenticator.h"

#include <gtest/gtest.h>

#include <barrier>
#include <condition_variable>
#include <thread>

#include "base/base64.h"
#include "core/datara_authenticator.h"
#include "core/iam_authenticator.h"
#include "testing/loopback_server.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::core {
namespace {

using testing::Answer;
using testing::LoopbackServer;
using testing::SeenRequest;

// Builds the token service's JSON answer. expiration is an absolute time in the same units as
// GetCurrentTime, while expires_in is a duration; the renewal tests below depend on the default of
// 3600.
std::string TokenJson(const std::string& token, std::int64_t expiration, std::int64_t expires_in = 3600) {
  return R"({"access_token":")" + token + R"(","refresh_token":"r","token_type":"Bearer","expires_in":)" +
         std::to_string(expires_in) + R"(,"expiration":)" + std::to_string(expiration) + "}";
}

// Drops the value of a Result and keeps only success or its error, so factories that return
// different authenticator types can share the one Case table below.
template <class T>
Status StatusOf(const Result<T>& r) {
  if (!r) return Fail(r.error());
  return {};
}

std::string Signed(Authenticator& auth) {
  net::Request req;
  auto s = auth.Authenticate(req);
  if (!s) return "error: " + s.error().message();
  return req.header.Get("Authorization").value_or("<none>");
}

// Opens once; lets a test hold a server reply back.
class Gate {
 public:
  // The flag is set under the lock before notifying, so a waiter that checks it after the notify
  // still sees it. Once opened, the gate stays open and every later Wait returns at once.
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  // The predicate guards against spurious wakeups and returns immediately if Open has already run.
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Each case builds an authenticator through its factory and expects either the exact validation
// text or, when want is empty, success. The IAM cases show that the key is checked first and that
// giving only one of client id and secret names the other as required. The Datara cases check
// username, then password, then URL.
TEST(Authenticators, ValidationTexts) {
  const std::string required = " property is required but was not specified.";
  const std::string invalid = " property is invalid. Please remove any surrounding {, }, or \" characters.";
  struct Case {
    std::function<Status()> validate;
    std::string want;  // empty: valid
  };
  auto iam = [](std::string key, std::string id, std::string secret) {
    return [=] { return StatusOf(NewIamAuthenticator(key, "", id, secret, false, std::nullopt)); };
  };
  auto basic = [](std::string u, std::string p) { return [=] { return StatusOf(NewBasicAuthenticator(u, p)); }; };
  auto datara = [](std::string url, std::string u, std::string p) {
    return [=] { return StatusOf(NewDataraAuthenticator(url, u, p, false, std::nullopt)); };
  };
  const Case cases[] = {
      {iam("{key}", "", ""), "The ApiKey" + invalid},
      {iam("\"key", "", ""), "The ApiKey" + invalid},
      {iam("", "id", ""), "The ApiKey" + required},
      {iam("key", "id", ""), "The ClientSecret" + required},
      {iam("key", "", "secret"), "The ClientId" + required},
      {iam("key", "id", "secret"), ""},
      {basic("", ""), "The Username" + required},
      {basic("u", ""), "The Password" + required},
      {basic("{u", "p"), "The Username" + invalid},
      {basic("u", "p\""), "The Password" + invalid},
      {basic("u", "p"), ""},
      {[] { return StatusOf(NewBearerTokenAuthenticator("")); }, "The BearerToken" + required},
      {datara("", "", "p"), "The Username" + required},
      {datara("", "u", ""), "The Password" + required},
      {datara("", "u", "p"), "The URL" + required},
      {datara("https://d", "u", "p"), ""},
  };
  for (const Case& c : cases) {
    Status s = c.validate();
    // Success maps to the empty string, so valid cases compare equal to an empty want.
    EXPECT_EQ(s ? "" : s.error().message(), c.want);
  }
}

TEST(Authenticators, StaticSigners) {
  auto basic = *NewBasicAuthenticator("user", "pa:ss");
  // The user name and password are joined by one colon, and a colon inside the password is not
  // escaped, so "pa:ss" goes through as is.
  EXPECT_EQ(Signed(*basic), "Basic " + base64::Encode("user:pa:ss"));
  auto bearer = *NewBearerTokenAuthenticator("tok");
  net::Request req;
  // A lowercase header name is set first to show that the bearer signer replaces an existing
  // Authorization value whatever its case, leaving exactly one value.
  req.header.Set("authorization", "old");
  ASSERT_TRUE(bearer->Authenticate(req));
  EXPECT_EQ(req.header.Values("Authorization"), std::vector<std::string>{"Bearer tok"});  // replaced
  auto none = *NewNoAuthAuthenticator();
  EXPECT_EQ(Signed(*none), "<none>");
  EXPECT_EQ(none->AuthenticationType(), "noAuth");
  EXPECT_EQ(bearer->AuthenticationType(), "bearerToken");
}

// One fetch serves both signatures; the test then inspects that single request. It checks the form
// body with the key percent-encoded (& becomes %26), the caller's Accept replacing the default,
// the extra header, and the client id and secret sent as Basic credentials.
TEST(IamAuthenticator, TokenRequestFormAndClientCredentials) {
  // An expiration an hour ahead keeps the token both valid and before its refresh time, so the
  // second call cannot start a fetch.
  const std::int64_t exp = GetCurrentTime() + 3600;
  LoopbackServer server([&](const SeenRequest&) { return Answer{.body = TokenJson("t1", exp)}; });
  auto auth = *NewIamAuthenticator("k&y", server.url() + "/identity/token", "cid", "csecret", false,
                                   std::map<std::string, std::string>{{"X-Extra", "1"}, {"Accept", "text/x"}});
  EXPECT_EQ(Signed(*auth), "Bearer t1");
  EXPECT_EQ(Signed(*auth), "Bearer t1");  // cached
  ASSERT_EQ(server.requests().size(), 1u);
  const SeenRequest r = server.requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/identity/token");  // the URL is used as given
  EXPECT_EQ(r.body,
            "apikey=k%26y&grant_type=urn%3Atarvo%3Aparams%3Aoauth%3Agrant-type%3Aapikey&response_type=cloud_iam");
  EXPECT_EQ(r.header.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.header.at("accept"), "text/x");  // caller's header replaces the default
  EXPECT_EQ(r.header.at("x-extra"), "1");
  EXPECT_EQ(r.header.at("authorization"), "Basic " + base64::Encode("cid:csecret"));
}

// The server's answer changes with each call: a 400 with an error body, then a 200 whose body is
// not JSON, then a good token. Because no token is cached after a failure, each Signed call makes
// its own fetch, which the count of three confirms.
TEST(IamAuthenticator, FailuresOfTheTokenService) {
  const std::string body = R"({"errorCode":"BXNIM0415E", "errorMessage":"Provided API key could not be found"})";
  int calls = 0;
  LoopbackServer server([&](const SeenRequest&) {
    ++calls;
    if (calls == 1) return Answer{.status = 400, .body = body};
    if (calls == 2) return Answer{.body = "not json"};
    return Answer{.body = TokenJson("t", GetCurrentTime() + 3600)};
  });
  auto auth = *NewIamAuthenticator("key", server.url(), "", "", false, std::nullopt);
  EXPECT_EQ(Signed(*auth), "error: " + body);  // the body, character for character
  EXPECT_EQ(Signed(*auth), "error: Error while trying to get access token");
  EXPECT_EQ(Signed(*auth), "Bearer t");  // each failure fails only its own request
  EXPECT_EQ(server.requests().size(), 3u);
}

// The first token's expiration is one second in the past, so the second Signed sees an expired
// token and must fetch again before signing. It therefore returns t2, not the stale t1.
TEST(IamAuthenticator, ExpiredTokenIsFetchedAgainSynchronously) {
  int calls = 0;
  LoopbackServer server([&](const SeenRequest&) {
    ++calls;
    // The first token is already expired when it arrives.
    return Answer{
        .body = TokenJson("t" + std::to_string(calls), calls == 1 ? GetCurrentTime() - 1 : GetCurrentTime() + 3600)};
  });
  auto auth = *NewIamAuthenticator("key", server.url(), "", "", false, std::nullopt);
  EXPECT_EQ(Signed(*auth), "Bearer t1");
  EXPECT_EQ(Signed(*auth), "Bearer t2");
  EXPECT_EQ(server.requests().size(), 2u);
}

// Twelve threads meet at a barrier so their Authenticate calls overlap while no token is cached
// yet. All of them must get the same token and the server must see only one request, so later
// callers wait for the fetch in progress and reuse its result.
TEST(IamAuthenticator, ConcurrentSignersShareOneTokenRequest) {
  LoopbackServer server(
      [](const SeenRequest&) { return Answer{.body = TokenJson("shared", GetCurrentTime() + 3600)}; });
  auto auth = *NewIamAuthenticator("key", server.url(), "", "", false, std::nullopt);
  constexpr int kThreads = 12;
  std::barrier start(kThreads);
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      got[i] = Signed(*auth);
    });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, "Bearer shared");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(IamAuthenticator, TokenBeforeItsRefreshTimeIsNotRenewed) {
  // expires_in 3600: the refresh time is 720 s before expiration, here 100 s ahead.
  LoopbackServer server(
      [](const SeenRequest&) { return Answer{.body = TokenJson("t", GetCurrentTime() + 720 + 100)}; });
  // The refresh time lies 100 s ahead, so none of the five calls starts a renewal.
  // WaitForTokenRenewals makes sure no background request is still pending when the count is
  // checked.
  auto auth = *NewIamAuthenticator("key", server.url(), "", "", false, std::nullopt);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Signed(*auth), "Bearer t");
  WaitForTokenRenewals();
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(IamAuthenticator, BackgroundRenewalDoesNotDelayTheSigner) {
  Gate renewal_may_answer;
  std::atomic<int> calls{0};
  LoopbackServer server([&](const SeenRequest&) {
    const int n = ++calls;
    // Refresh time (expiration - 720 s) passed a second ago.
    if (n == 1) return Answer{.body = TokenJson("old", GetCurrentTime() + 719)};
    // Every request after the first blocks here until the test opens the gate, which keeps the
    // renewal in flight while the next Signed calls run.
    renewal_may_answer.Wait();
    return Answer{.body = TokenJson("new", GetCurrentTime() + 3600)};
  });
  auto auth = *NewIamAuthenticator("key", server.url(), "", "", false, std::nullopt);
  EXPECT_EQ(Signed(*auth), "Bearer old");
  // Due for renewal: this call starts it and returns with the old token while
  // the token service still holds the renewal's answer back.
  EXPECT_EQ(Signed(*auth), "Bearer old");
  EXPECT_EQ(Signed(*auth), "Bearer old");  // at most one renewal per minute
  // Opening the gate lets the renewal finish. WaitForTokenRenewals then blocks until the new token
  // is stored, so the next call signs with it and makes no further request.
  renewal_may_answer.Open();
  WaitForTokenRenewals();
  EXPECT_EQ(Signed(*auth), "Bearer new");
  EXPECT_EQ(server.requests().size(), 2u);
}

// The renewal gets a 500. The old token is not yet expired, so it keeps signing, and the third
// call sends nothing new because the failed renewal pushed the refresh time later. The server
// therefore sees only two requests.
TEST(IamAuthenticator, FailedRenewalKeepsTheTokenAndWaitsAMinute) {
  std::atomic<int> calls{0};
  LoopbackServer server([&](const SeenRequest&) {
    if (++calls == 1) return Answer{.body = TokenJson("old", GetCurrentTime() + 719)};
    return Answer{.status = 500, .body = "down"};
  });
  auto auth = *NewIamAuthenticator("key", server.url(), "", "", false, std::nullopt);
  EXPECT_EQ(Signed(*auth), "Bearer old");
  EXPECT_EQ(Signed(*auth), "Bearer old");  // starts the renewal
  WaitForTokenRenewals();
  EXPECT_EQ(Signed(*auth), "Bearer old");  // refresh time moved a minute on
  WaitForTokenRenewals();
  EXPECT_EQ(server.requests().size(), 2u);
}

// Builds a three-part token whose middle part is unpadded URL-safe base64 of the iat and exp
// claims. The first and last parts are fixed text, so only the claims vary between tokens.
std::string Jwt(std::int64_t iat, std::int64_t exp) {
  const std::string claims = "{\"iat\":" + std::to_string(iat) + ",\"exp\":" + std::to_string(exp) + "}";
  return "eyJhbGciOiJIUzI1NiJ9." + base64::Encode(claims, base64::kRawUrl) + ".sig";
}

TEST(DataraAuthenticator, TokenFromServerAndClaims) {
  const std::int64_t now = GetCurrentTime();
  const std::string jwt = Jwt(now, now + 1000);
  LoopbackServer server([&](const SeenRequest&) { return Answer{.body = R"({"accessToken":")" + jwt + R"("})"}; });
  // The loop shows two ways of giving the URL: a bare server URL gets /v1/preauth/validateAuth
  // appended, and a URL already ending in that path is used as given. Both send a GET with Basic
  // credentials and the caller's extra header.
  for (const std::string& url : {server.url(), server.url() + "/v1/preauth/validateAuth"}) {
    auto auth = *NewDataraAuthenticator(url, "u", "p", false, std::map<std::string, std::string>{{"X-A", "b"}});
    EXPECT_EQ(Signed(*auth), "Bearer " + jwt);
  }
  ASSERT_EQ(server.requests().size(), 2u);
  for (const SeenRequest& r : server.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/v1/preauth/validateAuth");
    EXPECT_EQ(r.header.at("authorization"), "Basic " + base64::Encode("u:p"));
    EXPECT_EQ(r.header.at("x-a"), "b");
  }
  // With iat 1000 and exp 2000 the lifetime is 1000. RefreshTime 1800 is 80% of the way through
  // that lifetime, 200 before expiration.
  auto data = TokenDataFromJWT(Jwt(1000, 2000));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->Expiration, 2000);
  EXPECT_EQ(data->RefreshTime, 1800);
  // A token with other than three dot-separated parts is rejected. A token with an unreadable
  // middle part still parses, and its claims count as zero.
  EXPECT_THAT(TokenDataFromJWT("a.b"), FailsWith("Error while trying to parse access token!"));
  EXPECT_THAT(TokenDataFromJWT("a.b.c.d"), FailsWith("Error while trying to parse access token!"));
  EXPECT_EQ(TokenDataFromJWT("a.%%.c")->Expiration, 0);  // unreadable claims count as 0
}

}  // namespace
}  // namespace pn::core

namespace pn::core {
namespace {

TEST(TokenRenewalDeathTest, ProcessEndingMidRenewalEndsCleanly) {
  // With threadsafe style the child re-runs the test binary instead of forking the parent, which
  // matters because the server and the renewal use threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the child, the third Signed must still return the old token while the server sleeps on the
  // renewal. std::exit must then end with code 7 with that renewal still in flight, so process
  // teardown neither hangs nor crashes.
  EXPECT_EXIT(
      {
        std::atomic<int> calls{0};
        LoopbackServer server([&](const SeenRequest&) {
          if (++calls == 1) return Answer{.body = TokenJson("old", GetCurrentTime() + 719)};
          std::this_thread::sleep_for(std::chrono::milliseconds(300));  // still in flight at exit
          return Answer{.body = TokenJson("new", GetCurrentTime() + 3600)};
        });
        auto auth = *NewIamAuthenticator("key", server.url(), "", "", false, std::nullopt);
        Signed(*auth);
        Signed(*auth);  // starts the renewal
        std::exit(Signed(*auth) == "Bearer old" ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace pn::core
