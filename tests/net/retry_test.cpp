#include "net/retry.h"

#include <gtest/gtest.h>

#include <deque>

#include "net/errors.h"
#include "testing/result_matchers.h"
#include "testing/scoped_env.h"

using ::pn::testing::FailsWith;
namespace pn::net {
namespace {

using namespace std::chrono_literals;
using pn::testing::ScopedEnv;

Response Answer(int code, const std::string& status, const std::string& retry_after = "") {
  Response r;
  r.status_code = code;
  r.status = status;
  if (!retry_after.empty()) r.header.Add("Retry-After", retry_after);
  return r;
}

Error Refused(bool sent) {
  return WithDetail(NetFailure(FailureKind::kRefused, "connect: connection refused"),
                    [sent](TransportError& d) { d.request_sent = sent; });
}

Error Reset(bool sent) {
  return WithDetail(NetFailure(FailureKind::kReset, "read: connection reset by peer"),
                    [sent](TransportError& d) { d.request_sent = sent; });
}

// Plays scripted outcomes, the last one for ever, and records what it got.
class Script final : public RoundTripper {
 public:
  explicit Script(std::vector<Result<Response>> outcomes) : outcomes_(outcomes.begin(), outcomes.end()) {}
  Result<Response> RoundTrip(const Request& request) override {
    sent.push_back(request);
    Result<Response> next = outcomes_.front();
    if (outcomes_.size() > 1) outcomes_.pop_front();
    return next;
  }
  std::vector<Request> sent;

 private:
  std::deque<Result<Response>> outcomes_;
};

struct Outcome {
  std::shared_ptr<Script> script;
  std::vector<Clock::duration> waits;
  std::vector<std::string> notices;
  Result<Response> outcome;
};

Outcome Send(const Request& request, std::vector<Result<Response>> outcomes, std::optional<int> max_retries = 2,
             double jitter = 1.0) {
  Outcome run{std::make_shared<Script>(std::move(outcomes)), {}, {}, Fail("not sent")};
  auto policy = std::make_shared<RetryPolicy>();
  policy->max_retries = max_retries;
  policy->sleep = [&run](Clock::duration d) { run.waits.push_back(d); };
  policy->random = [jitter] { return jitter; };
  policy->now = [] { return std::chrono::system_clock::from_time_t(1'700'000'000); };
  policy->notice = [&run](const std::string& line) { run.notices.push_back(line); };
  RetryTransport transport(run.script, policy);
  run.outcome = transport.RoundTrip(request);
  return run;
}

Request Make(const std::string& method, bool repeatable = false) {
  Request r;
  r.method = method;
  r.url = "https://push.example/velora/v1/apps/a1/messages?secret=s";
  r.repeatable = repeatable;
  return r;
}

TEST(RetryTest, RetriesOnlyTransientFaultsThatCannotHaveBeenActedOn) {
  const Response ok = Answer(200, "200 OK");
  struct Case {
    const char* name;
    Request request;
    Result<Response> first;
    size_t attempts;  // with a success after the first outcome
  };
  const Case cases[] = {
      {"GET 503", Make("GET"), Answer(503, "503 Service Unavailable"), 2},
      {"GET 502", Make("GET"), Answer(502, "502 Bad Gateway"), 2},
      {"GET 504", Make("GET"), Answer(504, "504 Gateway Timeout"), 2},
      {"GET 429", Make("GET"), Answer(429, "429 Too Many Requests"), 2},
      {"GET 500", Make("GET"), Answer(500, "500 Internal Server Error"), 1},
      {"GET 404", Make("GET"), Answer(404, "404 Not Found"), 1},
      {"push POST 429", Make("POST"), Answer(429, "429 Too Many Requests"), 2},
      {"push POST 503", Make("POST"), Answer(503, "503 Service Unavailable"), 2},
      {"push POST 500", Make("POST"), Answer(500, "500 Internal Server Error"), 1},
      {"push POST 502", Make("POST"), Answer(502, "502 Bad Gateway"), 1},
      {"push POST 504", Make("POST"), Answer(504, "504 Gateway Timeout"), 1},
      {"token POST 502", Make("POST", true), Answer(502, "502 Bad Gateway"), 2},
      {"token POST 504", Make("POST", true), Answer(504, "504 Gateway Timeout"), 2},
      {"POST refused before sending", Make("POST"), Fail(Refused(false)), 2},
      {"POST reset before sending", Make("POST"), Fail(Reset(false)), 2},
      {"POST TLS failure", Make("POST"), Fail(NetFailure(FailureKind::kTls, "tls: handshake failed: EOF")), 2},
      {"POST reset after sending", Make("POST"), Fail(Reset(true)), 1},
      {"GET reset after sending", Make("GET"), Fail(Reset(true)), 1},
      {"POST answer lost", Make("POST"), Fail(NetFailure(FailureKind::kOther, "unexpected EOF")), 1},
      {"time-out", Make("GET"), Fail(NetFailure(FailureKind::kTimeout, "i/o timeout")), 1},
      {"untrusted certificate", Make("GET"), Fail(NetFailure(FailureKind::kCertificate, "x509")), 1},
      {"unknown host", Make("GET"), Fail(NetFailure(FailureKind::kNameResolution, "no such host")), 1},
      {"plain error", Make("POST"), Fail(Error("something")), 1},
  };
  for (const Case& c : cases) {
    Outcome run = Send(c.request, {c.first, ok});
    EXPECT_EQ(run.script->sent.size(), c.attempts) << c.name;
    EXPECT_EQ(run.notices.size(), c.attempts - 1) << c.name;
    if (c.attempts == 2) {
      EXPECT_EQ(run.outcome->status_code, 200) << c.name;
    }
  }
}

TEST(RetryTest, BacksOffExponentiallyWithFullJitterWithinItsBounds) {
  Outcome run = Send(Make("GET"), {Answer(503, "503 Service Unavailable")}, 6);
  EXPECT_EQ(run.script->sent.size(), 7u);
  EXPECT_EQ(run.outcome->status_code, 503);  // the last answer when the retries run out
  const std::vector<Clock::duration> bounds = {500ms, 1s, 2s, 4s, 8s, 8s};
  EXPECT_EQ(run.waits, bounds);
  EXPECT_EQ(run.notices[0],
            "Retrying GET https://push.example/velora/v1/apps/a1/messages in 0.5s (retry 1 of 6): "
            "503 Service Unavailable");

  run = Send(Make("GET"), {Answer(503, "503 Service Unavailable")}, 2, 0.25);
  EXPECT_EQ(run.waits, (std::vector<Clock::duration>{125ms, 250ms}));
  run = Send(Make("GET"), {Answer(503, "503 Service Unavailable")}, 0);
  EXPECT_EQ(run.script->sent.size(), 1u);
}

TEST(RetryTest, HonoursRetryAfterUpToItsLimit) {
  const Response ok = Answer(200, "200 OK");
  struct Case {
    std::string value;
    std::optional<Clock::duration> wait;  // nullopt: no retry
  };
  const Case cases[] = {
      {"1", 1s},
      {"30", 30s},
      {"0", 0s},
      {"31", std::nullopt},
      {"86400", std::nullopt},
      {"007", 7s},
      // Too large for the clock: no retry, as for any value above the limit.
      {"99999999999999999999", std::nullopt},
      {"9223372036854775807", std::nullopt},
      {"Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt},
      // Years past the clock's four digits are later still.
      {"Sat, 01 Jan 10000 00:00:00 GMT", std::nullopt},
      {"Mon Jan  1 00:00:00 123456789", std::nullopt},
      {"Tue, 14 Nov 02023 22:13:40 GMT", 20s},
      {"Sat, 01 Jan 10000 00:00:00", 500ms},   // not a date: the back-off applies
      {"Tue, 14 Nov 2023 22:13:40 GMT", 20s},  // 20 s after the injected now
      {"Tuesday, 14-Nov-23 22:13:40 GMT", 20s},
      {"Tue Nov 14 22:13:40 2023", 20s},
      {"Tue, 14 Nov 2023 22:00:00 GMT", 0s},  // in the past
      {"Tue, 14 Nov 2023 23:13:20 GMT", std::nullopt},
      {"soon", 500ms},  // not a Retry-After value: the back-off applies
      {"-5", 500ms},
  };
  for (const Case& c : cases) {
    Outcome run = Send(Make("POST"), {Answer(429, "429 Too Many Requests", c.value), ok});
    if (!c.wait) {
      EXPECT_EQ(run.script->sent.size(), 1u) << c.value;
      EXPECT_EQ(run.outcome->status_code, 429) << c.value;
      continue;
    }
    ASSERT_EQ(run.waits.size(), 1u) << c.value;
    EXPECT_EQ(run.waits[0], *c.wait) << c.value;
  }
}

TEST(RetryTest, GivesEachAttemptTheTimeTheFirstHad) {
  Request request = Make("GET");
  request.deadline = Clock::now() + 2s;
  auto script = std::make_shared<Script>(std::vector<Result<Response>>{Answer(503, "503"), Answer(200, "200 OK")});
  auto policy = std::make_shared<RetryPolicy>();
  policy->max_retries = 1;
  policy->sleep = [](Clock::duration) { std::this_thread::sleep_for(50ms); };
  RetryTransport(script, policy).RoundTrip(request);
  ASSERT_EQ(script->sent.size(), 2u);
  EXPECT_GT(*script->sent[1].deadline, *script->sent[0].deadline + 40ms);
}

TEST(RetryTest, TakesItsCountFromTheSettingAndRefusesBadValues) {
  for (const auto& [value, expected] :
       std::vector<std::pair<std::optional<std::string>, int>>{{std::nullopt, 2}, {"0", 0}, {"5", 5}, {"10", 10}}) {
    ScopedEnv env({{kMaxRetriesSetting, value}});
    EXPECT_EQ(*MaxRetries(), expected);
  }
  for (const char* bad : {"", "-1", "11", "two", "1.5", " 1"}) {
    ScopedEnv env({{kMaxRetriesSetting, std::string(bad)}});
    Outcome run = Send(Make("GET"), {Answer(200, "200 OK")}, std::nullopt);
    ASSERT_FALSE(run.outcome) << bad;
    EXPECT_THAT(run.outcome,
                FailsWith(std::string("PN_MAX_RETRIES must be a whole number from 0 to 10, not \"") + bad + "\""));
    EXPECT_TRUE(run.script->sent.empty()) << bad;
  }
}

}  // namespace
}  // namespace pn::net
