// How the commands fare when the network does not: time limits, retries of
// transient faults, credentials and plain HTTP, bodies cut short, and the
// causes a failure names. The real plug-in against the platform stand-in
// and small servers of the tests' own on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>

#include "commands/message_e2e_fixture.h"
#include "testing/loopback_server.h"

namespace pn::testing::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::vector<std::string> kSend = {"message", "send", "--message", R"({"alert":"x"})"};

// The session's stored access token, handed to the plug-in as if an earlier
// renewal had set it, so that the commands get past the resource controller
// when the renewal itself fails.
std::string StoredToken(const Session& s) {
  return json::Parse(ReadFile(s.HostConfigPath()))->find("IAMToken")->text();
}

// Every command resolves the instance and exchanges its key afresh, so that
// each one meets the faults of these tests.
RunOptions Uncached(const Session& s) {
  RunOptions options = s.Options();
  options.env["PN_CACHE"] = "off";
  return options;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(TimeLimits, ASilentOrTricklingTokenServiceEndsEveryCommand) {
  Session s;
  LoopbackServer silent([](const SeenRequest&) { return Reply{"", false, 600000}; });
  LoopbackServer trickling([](const SeenRequest&) {
    Reply reply{HttpReply("200 OK", R"({"access_token":")" + std::string(200, 'a') + R"("})")};
    reply.trickle_ms = 100;
    return reply;
  });
  for (LoopbackServer* server : {&silent, &trickling}) {
    auto options = Uncached(s);
    options.env["IAM_ENDPOINT"] = server->url();
    options.env["PN_IAM_TOKEN_URL"] = server->url() + "/identity/token";
    options.env["IAM_TOKEN"] = StoredToken(s);
    // The product limits are 10 s to connect and 30 s overall; shortened here.
    options.env["PN_TEST_TIMEOUT_MS"] = "1500";
    options.env["PN_TEST_CONNECT_TIMEOUT_MS"] = "1000";
    options.timeout_ms = 60000;
    auto start = Clock::now();
    auto r = s.Pn(kSend, options);
    // The renewal gives up and the command goes on; the API-key exchange
    // then gives up too and the command says why.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("FAILED\nPost \"" + server->url() + "/identity/token\": context deadline exceeded"),
              std::string::npos)
        << r.err;
    EXPECT_LT(Clock::now() - start, 20s);
    // Time-outs are not retried: one renewal and one exchange.
    EXPECT_EQ(server->requests().size(), 2u);
  }
}

TEST(Retries, ServiceUnavailableThenSuccessSendsTwiceAndTracesTheRetry) {
  Session s;
  s.sandbox().SetFaults(R"([{"method":"POST","path":"/velora/*","status":503,"times":1}])");
  auto options = Uncached(s);
  options.env["ORBIT_TRACE"] = "true";
  auto r = s.Pn(kSend, options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("OK\n"), std::string::npos);
  EXPECT_EQ(s.PushRequests().size(), 2u);
  EXPECT_EQ(Count(r.err, "Retrying POST https://us-south.localhost:"), 1u) << r.err;
  EXPECT_NE(r.err.find("(retry 1 of 2): 503 Service Unavailable"), std::string::npos) << r.err;
}

TEST(Retries, OnlyTransientAnswersAreRetriedAndOnlyAsOftenAsAllowed) {
  Session s;
  struct Case {
    std::string rules;
    std::optional<std::string> max_retries;
    int status;
    size_t pushes;
  };
  const Case cases[] = {
      // A notification must not go out twice: a failure that may have been
      // processed is not retried.
      {R"([{"method":"POST","path":"/velora/*","status":500}])", std::nullopt, 1, 1},
      {R"([{"method":"POST","path":"/velora/*","status":502}])", std::nullopt, 1, 1},
      {R"([{"method":"POST","path":"/velora/*","drop":true}])", std::nullopt, 1, 1},
      {R"([{"method":"POST","path":"/velora/*","status":503}])", std::nullopt, 1, 3},
      {R"([{"method":"POST","path":"/velora/*","status":503,"times":1}])", "0", 1, 1},
      {R"([{"method":"POST","path":"/velora/*","status":429,"times":2}])", "1", 1, 2},
      // Token requests are safe to repeat: a 502 of the API-key exchange is.
      {R"([{"path":"/identity/token","body_contains":"apikey","status":502,"times":1}])", std::nullopt, 0, 1},
  };
  for (const Case& c : cases) {
    s.sandbox().SetFaults(c.rules);
    size_t before = s.PushRequests().size();
    auto options = Uncached(s);
    options.env["PN_MAX_RETRIES"] = c.max_retries;
    auto r = s.Pn(kSend, options);
    EXPECT_EQ(r.status, c.status) << c.rules << "\n" << r.err;
    EXPECT_EQ(s.PushRequests().size() - before, c.pushes) << c.rules;
  }
  s.sandbox().SetFaults("[]");
}

TEST(Retries, RetryAfterIsWaitedFor) {
  Session s;
  s.sandbox().SetFaults(R"([{"method":"POST","path":"/velora/*","status":429,"retry_after":"1","times":1}])");
  auto start = Clock::now();
  auto r = s.Pn(kSend, Uncached(s));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GE(Clock::now() - start, 1s);
  EXPECT_EQ(s.PushRequests().size(), 2u);

  // A longer wait than allowed ends the retries with the service's answer.
  s.sandbox().SetFaults(R"([{"method":"POST","path":"/velora/*","status":429,"retry_after":"120","times":1}])");
  r = s.Pn(kSend, Uncached(s));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("FAILED\nToo Many Requests"), std::string::npos) << r.err;
  EXPECT_EQ(s.PushRequests().size(), 3u);
}

TEST(PlainHttp, CredentialsAreRefusedBeforeAnyByteIsSent) {
  Session s;
  TestProxy proxy;  // where a plain-HTTP request to a remote host would go
  auto options = Uncached(s);
  options.env["HTTP_PROXY"] = proxy.url();
  options.env["IAM_ENDPOINT"] = "http://iam.example.test";
  options.env["PN_IAM_TOKEN_URL"] = "http://iam.example.test/identity/token";
  options.env["IAM_TOKEN"] = StoredToken(s);
  auto r = s.Pn(kSend, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("FAILED\nPost \"http://iam.example.test/identity/token\": refused to send credentials over "
                       "plain HTTP"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(proxy.lines().empty());  // neither the refresh token nor the API key went out
}

TEST(DisableSslVerification, UsesATransportWithoutTheEnvironmentsProxy) {
  Session s;
  TestProxy proxy;
  auto options = Uncached(s);
  options.env["HTTPS_PROXY"] = proxy.url();
  options.env["PUSH_SERVICE_DISABLE_SSL"] = "true";
  auto r = s.Pn(kSend, options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(proxy.lines().empty());
  // Without the switch the push host is reached through the proxy.
  options.env["PUSH_SERVICE_DISABLE_SSL"] = std::nullopt;
  r = s.Pn(kSend, options);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(proxy.lines().size(), 1u);
  EXPECT_EQ(proxy.lines()[0].rfind("CONNECT us-south.localhost:", 0), 0u);
}

TEST(Answers, OddBodiesAndSilentFailuresSayWhatHappened) {
  Session s;
  struct Case {
    std::string rules;
    int status;
    std::string text;  // in standard output on success, after "FAILED\n" otherwise
  };
  const Case cases[] = {
      {R"([{"path":"/velora/*","status":202,"body":"{\"messageId\":\"mT\"} {\"x\":1}"}])", 0, "mT"},
      {R"([{"path":"/velora/*","status":400,"body":"{\"message\":\"first\"} trailing"}])", 1, "first\n"},
      {R"([{"path":"/velora/*","drop":true}])", 1,
       "An error occurred while reading the response body: 'unexpected EOF'\n"},
      {R"([{"path":"/identity/token","body_contains":"apikey","status":403,"body":""}])", 1, "403 Forbidden\n"},
      {R"([{"path":"/velora/*","status":403,"body":""}])", 1, "403 Forbidden\n"},
      {R"([{"path":"/v2/resource_keys","status":401,"body":""}])", 1,
       "Api key not found for instance push-demo. (GET " + s.sandbox().url() +
           "/v2/resource_keys: 401 Unauthorized)\n"},
      {R"([{"path":"/v2/resource_instances","status":200,"body":"<html>","content_type":"text/html"}])", 1,
       "Api key not found for instance push-demo. (GET " + s.sandbox().url() +
           "/v2/resource_instances: the answer is not a listing)\n"},
  };
  for (const Case& c : cases) {
    s.sandbox().SetFaults(c.rules);
    auto r = s.Pn(kSend, Uncached(s));
    EXPECT_EQ(r.status, c.status) << c.rules << "\n" << r.out << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.out.find(c.text), std::string::npos) << c.rules << "\n" << r.out;
    } else {
      EXPECT_NE(r.err.find("FAILED\n" + c.text), std::string::npos) << c.rules << "\n" << r.err;
    }
  }
  s.sandbox().SetFaults("[]");
}

}  // namespace
}  // namespace pn::testing::e2e
