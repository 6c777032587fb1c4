/*
 * Tests the base service that sends a net::Request through an HTTP client, signs it with the
 * configured authenticator and turns the answer into a DetailedResponse. It can also decode the
 * body into a target the caller supplies. Options and Get build a bearer-signed service and a bare
 * GET request. The cases run against a LoopbackServer, or against a FailingTransport installed
 * with SetHTTPClient. They cover URL and authenticator checks at construction, how status codes
 * and bodies map to errors, results and raw bodies, header and User-Agent handling, transport
 * failures and cut-short bodies, the proxy bypass after DisableSSLVerification, and the text form
 * of DetailedResponse.
 */
#include "core/base_service.h"

#include <gtest/gtest.h>

#include "base/json/parse.h"
#include "core/authenticator.h"
#include "net/errors.h"
#include "testing/loopback_server.h"
#include "testing/result_matchers.h"
#include "testing/scoped_env.h"

using ::pn::testing::FailsWith;
namespace pn::core {
namespace {

using testing::Answer;
using testing::LoopbackServer;
using testing::SeenRequest;

// Returns the options as a shared pointer, so a test can swap the authenticator or read the URL
// back after the service is built. The bearer token makes the Authorization header predictable.
std::shared_ptr<ServiceOptions> Options(std::string url) {
  auto options = std::make_shared<ServiceOptions>();
  options->URL = std::move(url);
  options->Authenticator = *NewBearerTokenAuthenticator("tok");
  return options;
}

net::Request Get(const std::string& url) {
  net::Request req;
  req.method = "GET";
  req.url = url;
  return req;
}

// A URL that starts or ends with a brace or a quote is rejected, while an empty URL is accepted.
// The authenticator must be present and itself valid, so a default BasicAuthenticator fails on its
// missing username.
TEST(BaseService, ConstructionChecks) {
  const std::string bad_url = "The URL property is invalid. Please remove any surrounding {, }, or \" characters.";
  for (const char* url : {"{https://x", "https://x\"", "\"https://x", "https://x}"}) {
    auto s = NewBaseService(Options(url));
    ASSERT_FALSE(s) << url;
    EXPECT_THAT(s, FailsWith(bad_url));
  }
  EXPECT_TRUE(NewBaseService(Options("")));
  auto no_auth = Options("https://x");
  no_auth->Authenticator = nullptr;
  EXPECT_THAT(NewBaseService(no_auth), FailsWith("Authentication information was not properly configured."));
  auto invalid = Options("https://x");
  invalid->Authenticator = std::make_shared<BasicAuthenticator>();
  EXPECT_THAT(NewBaseService(invalid), FailsWith("The Username property is required but was not specified."));

  auto service = *NewBaseService(Options("https://x"));
  // A rejected SetServiceURL leaves the previous URL in place.
  EXPECT_THAT(service.SetServiceURL("{bad"), FailsWith(bad_url));
  EXPECT_EQ(service.GetServiceURL(), "https://x");
  ASSERT_TRUE(service.SetServiceURL("https://y"));
  EXPECT_EQ(service.Options->URL, "https://y");  // setters write into the shared options
}

// The error text comes from the first errors[].message, otherwise message, otherwise errorMessage.
// Without those it falls back to the reason phrase, or to the status line or bare code when the
// body is empty or the reason is missing. A JSON error body is still decoded into Result, a
// non-JSON or non-object body goes to RawResult, and only the first JSON value of a body is read.
TEST(BaseService, ClassifiesAnswers) {
  // With retries off, the 500 and 503 answers come back after a single attempt instead of being
  // retried.
  pn::testing::ScopedEnv no_retries({{"PN_MAX_RETRIES", std::string("0")}});
  struct Case {
    Answer reply;
    std::optional<std::string> want_error;  // prefix of the error text; nullopt: success
    std::string want_result;                // JSON of a json::Value result, the text of a text result, or ""
    std::optional<std::string> want_raw;
    bool text_target = false;
  };
  const std::vector<Case> cases = {
      {{404, "application/json", R"({"errors":[{"message":"m1"},{"message":"m2"}],"message":"top"})"},
       "m1",
       R"({"errors":[{"message":"m1"},{"message":"m2"}],"message":"top"})",
       std::nullopt},
      {{400, "application/json", R"({"error":42,"message":"bad"})"},
       "bad",
       R"({"error":42,"message":"bad"})",
       std::nullopt},
      {{400, "application/json", R"({"errors":[],"errorMessage":"em"})"},
       "em",
       R"({"errors":[],"errorMessage":"em"})",
       std::nullopt},
      {{400, "application/json", R"({"errors":"x","message":{"a":1}})"},
       "Bad Request",
       R"({"errors":"x","message":{"a":1}})",
       std::nullopt},
      {{400, "application/json", R"({"errors":[{"code":1}]})"}, "", R"({"errors":[{"code":1}]})", std::nullopt},
      {{500, "application/json", "[1,2]"}, "Internal Server Error", "", "[1,2]"},
      {{503, "application/json", ""}, "503 Service Unavailable", "", std::nullopt},  // an empty body: the code too
      {{599, "text/plain", ""}, "599", "", std::nullopt},  // no reason phrase: the code still says why
      {{400, "application/json", R"({"message":"first"} trailing)"}, "first", R"({"message":"first"})", std::nullopt},
      {{200, "application/json", R"({"messageId":"mT"} {"x":1})"}, std::nullopt, R"({"messageId":"mT"})", std::nullopt},
      {{404, "text/plain", "gone"}, "Not Found", "", "gone"},
      {{400, "application/json", R"({"message":"100% full"})"},
       "100% full",
       R"({"message":"100% full"})",
       std::nullopt},
      {{202, "application/json", ""}, "An error occurred while unmarshalling the response body: '", "", ""},
      {{200, "Application/JSON; charset=utf-8", R"({"a":1.50})"}, std::nullopt, R"({"a":1.50})", std::nullopt},
      {{200, "text/plain", "hello"}, std::nullopt, "hello", std::nullopt, true},
  };
  for (const Case& c : cases) {
    LoopbackServer server([&](const SeenRequest&) { return c.reply; });
    auto service = *NewBaseService(Options(server.url()));
    json::Value json_out;
    std::string text_out;
    // The target chooses the decoding: JsonTarget parses into json_out, while TextTarget keeps the
    // body as text in text_out and in Result.
    ResultTarget target = c.text_target ? ResultTarget(TextTarget{&text_out}) : ResultTarget(JsonTarget{&json_out});
    Result<DetailedResponse> outcome = service.Request(Get(server.url() + "/x"), target);
    const std::string label = std::to_string(c.reply.status) + " " + c.reply.body;
    // A response is expected for failures as well as successes, so every case has a status code to
    // check.
    ASSERT_TRUE(ResponseOf(outcome)) << label;
    EXPECT_EQ(ResponseOf(outcome)->StatusCode, c.reply.status);
    if (!c.want_error) {
      EXPECT_TRUE(outcome.has_value()) << label << ": " << outcome.error().message();
    } else {
      ASSERT_FALSE(outcome.has_value()) << label;
      const std::string& message = outcome.error().message();
      // A want ending in a quote is only a prefix, because the parser's own detail follows it; any
      // other want must match exactly.
      if (c.want_error->ends_with('\''))
        EXPECT_TRUE(message.starts_with(*c.want_error)) << message;
      else
        EXPECT_EQ(message, *c.want_error);
    }
    // An empty want_result means no Result was stored. want_raw set to nullopt demands no raw
    // body, while an empty want_raw, used only by the 202 case, skips the check.
    const std::any& result = ResponseOf(outcome)->Result;
    if (c.want_result.empty()) {
      EXPECT_FALSE(result.has_value()) << label;
    } else if (c.text_target) {
      EXPECT_EQ(std::any_cast<std::string>(result), c.want_result);
      EXPECT_EQ(text_out, c.want_result);
    } else {
      ASSERT_TRUE(ResponseOf(outcome)->GetResultAsMap()) << label;
      EXPECT_EQ(*ResponseOf(outcome)->GetResultAsMap(), *json::Parse(c.want_result));
    }
    if (!c.want_raw) {
      EXPECT_FALSE(ResponseOf(outcome)->RawResult) << label;
    } else if (!c.want_raw->empty()) {
      EXPECT_EQ(ResponseOf(outcome)->RawResult, c.want_raw) << label;
    }
  }
}

// With Shape kObject a JsonTarget rejects an array body but keeps it in RawResult, while kArray
// accepts it. Passing no target leaves Result empty, and StreamTarget hands the body over as a
// stream. A non-JSON content type yields Bytes in Result even with a JsonTarget.
TEST(BaseService, SuccessTargets) {
  LoopbackServer server([](const SeenRequest& r) {
    if (r.target == "/bin") return Answer{200, "application/octet-stream", std::string("\0\1", 2)};
    return Answer{200, "application/json", "[{\"a\":1}]"};
  });
  auto service = *NewBaseService(Options(server.url()));
  json::Value doc;
  Result<DetailedResponse> object =
      service.Request(Get(server.url() + "/j"), JsonTarget{&doc, JsonTarget::Shape::kObject});
  ASSERT_FALSE(object.has_value());
  EXPECT_THAT(
      object,
      FailsWith("An error occurred while unmarshalling the response body: 'expected a JSON object, found an array'"));
  EXPECT_EQ(ResponseOf(object)->RawResult, "[{\"a\":1}]");

  Result<DetailedResponse> list =
      service.Request(Get(server.url() + "/j"), JsonTarget{&doc, JsonTarget::Shape::kArray});
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(doc.items().size(), 1u);

  Result<DetailedResponse> none = service.Request(Get(server.url() + "/j"));
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(ResponseOf(none)->Result.has_value());

  std::shared_ptr<std::istream> stream;
  Result<DetailedResponse> streamed = service.Request(Get(server.url() + "/j"), StreamTarget{&stream});
  ASSERT_TRUE(streamed.has_value() && stream);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*stream), {}), "[{\"a\":1}]");

  Result<DetailedResponse> bytes = service.Request(Get(server.url() + "/bin"), JsonTarget{&doc});
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::any_cast<Bytes>(ResponseOf(bytes)->Result).data, std::string("\0\1", 2));
}

// Four requests show the User-Agent rules. The first gets the built-in value from BuildUserAgent,
// and the second shows a request's own header winning over it. The third shows SetUserAgent
// replacing the built-in value, and the fourth shows that setting it to empty brings the built-in
// value back.
TEST(BaseService, HeadersUserAgentAndSigning) {
  LoopbackServer server([](const SeenRequest&) { return Answer{200, "application/json", "{}"}; });
  auto service = *NewBaseService(Options(server.url()));
  service.SetDefaultHeaders({{"x-default", {"a", "b"}}, {"Accept", {"text/x"}}});
  net::Request plain = Get(server.url());
  plain.header.Add("Accept", "application/json");
  ASSERT_TRUE(service.Request(plain).has_value());
  net::Request with_agent = Get(server.url());
  with_agent.header.Add("User-Agent", "mine/1");
  ASSERT_TRUE(service.Request(with_agent).has_value());
  service.SetUserAgent("custom/2");
  ASSERT_TRUE(service.Request(Get(server.url())).has_value());
  service.SetUserAgent("");
  ASSERT_TRUE(service.Request(Get(server.url())).has_value());

  const auto got = server.requests();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].header.at("x-default"), "ab");  // values joined without separator
  EXPECT_EQ(got[0].header.at("authorization"), "Bearer tok");
  EXPECT_TRUE(got[0].header.at("user-agent").starts_with("orbit-sdk-core-cpp-4.0.6 (arch="));
  EXPECT_EQ(got[0].header.at("user-agent"), BuildUserAgent());
  EXPECT_EQ(got[1].header.at("user-agent"), "mine/1");
  EXPECT_EQ(got[2].header.at("user-agent"), "custom/2");
  EXPECT_EQ(got[3].header.at("user-agent"), BuildUserAgent());
}

// A transport that fails every exchange with a fixed error.
class FailingTransport : public net::RoundTripper {
 public:
  explicit FailingTransport(Error error) : error_(std::move(error)) {}
  // Ignores the request and fails with the stored error on every call, so one instance can serve
  // several requests.
  Result<net::Response> RoundTrip(const net::Request&) override { return Fail(error_); }

 private:
  Error error_;
};

// A certificate failure gets the explanatory paragraph before the request line, while any other
// failure gets only the "Get "url": cause" form, and neither yields a response. Clearing the
// authenticator after construction is caught at request time with the same message as at
// construction.
TEST(BaseService, TransportFailures) {
  auto service = *NewBaseService(Options("https://127.0.0.1:1"));
  service.SetHTTPClient(std::make_shared<net::Client>(std::make_shared<FailingTransport>(
      net::NetFailure(net::FailureKind::kCertificate, "x509: certificate signed by unknown authority"))));
  Result<DetailedResponse> cert = service.Request(Get("https://127.0.0.1:1/x"));
  EXPECT_FALSE(ResponseOf(cert));
  EXPECT_THAT(
      cert,
      FailsWith(
          "The connection failed because the SSL certificate is not valid. To use a self-signed certificate, disable "
          "verification of the server's SSL certificate by invoking the DisableSSLVerification() function on your "
          "service instance and/or use the DisableSSLVerification option of the authenticator.\n"
          "Get \"https://127.0.0.1:1/x\": x509: certificate signed by unknown authority"));
  service.SetHTTPClient(std::make_shared<net::Client>(std::make_shared<FailingTransport>(Error("connection refused"))));
  Result<DetailedResponse> other = service.Request(Get("https://127.0.0.1:1/x"));
  EXPECT_FALSE(ResponseOf(other));
  EXPECT_THAT(other, FailsWith("Get \"https://127.0.0.1:1/x\": connection refused"));  // unchanged

  service.Options->Authenticator = nullptr;
  EXPECT_THAT(service.Request(Get("https://127.0.0.1:1/x")),
              FailsWith("Authentication information was not properly configured."));
}

// The transport error carries a partial response with a status, headers and a truncated body. The
// service still returns that status and those headers, and it reports the body-reading error
// rather than a JSON parse error.
TEST(BaseService, ABodyCutShortStillReturnsTheResponse) {
  net::Response head;
  head.status_code = 201;
  head.status = "201 Created";
  head.header.Add("Content-Type", "application/json");
  head.body = "{\"mess";
  // The detail marks the request as sent and attaches the partial response and the body error text
  // that the expected message repeats.
  Error cut = net::WithDetail(net::NetFailure(net::FailureKind::kOther, "unexpected EOF"), [&](net::TransportError& d) {
    d.request_sent = true;
    d.partial = std::make_shared<const net::Response>(head);
    d.body_error = "unexpected EOF";
  });
  auto service = *NewBaseService(Options("https://127.0.0.1:1"));
  service.SetHTTPClient(std::make_shared<net::Client>(std::make_shared<FailingTransport>(cut)));
  json::Value doc;
  Result<DetailedResponse> outcome = service.Request(Get("https://127.0.0.1:1/x"), JsonTarget{&doc});
  ASSERT_TRUE(ResponseOf(outcome));
  EXPECT_EQ(ResponseOf(outcome)->StatusCode, 201);
  EXPECT_EQ(ResponseOf(outcome)->Headers.Get("Content-Type"), "application/json");
  EXPECT_THAT(outcome, FailsWith("An error occurred while reading the response body: 'unexpected EOF'"));
}

TEST(BaseService, DisablingCertificateChecksDropsTheEnvironmentsProxy) {
  // The proxy and the target both use port 9. With retries off, one failed attempt ends the
  // request straight away.
  pn::testing::ScopedEnv proxy({{"HTTPS_PROXY", std::string("http://127.0.0.1:9")}, {"PN_MAX_RETRIES", "0"}});
  auto service = *NewBaseService(Options("https://127.0.0.1:1"));
  service.DisableSSLVerification();
  // Through the proxy the request would fail at the proxy, not at the target.
  Result<DetailedResponse> outcome = service.Request(Get("https://app.localhost:" + std::to_string(9) + "/x"));
  ASSERT_FALSE(outcome.has_value());
  // The error must not mention proxyconnect, which shows that the request went to the target
  // directly instead of through the proxy.
  EXPECT_EQ(outcome.error().message().find("proxyconnect"), std::string::npos) << outcome.error().message();
}

TEST(DetailedResponse, StringForm) {
  DetailedResponse r;
  r.StatusCode = 404;
  r.Headers.Add("content-type", "application/json");
  r.Headers.Add("X-B", "1");
  r.Headers.Add("x-b", "2");
  r.Result = *json::Parse(R"({"m":"<"})");
  r.RawResult = "ab";
  EXPECT_EQ(r.String(),
            "{\n"
            "    \"StatusCode\": 404,\n"
            "    \"Headers\": {\n"
            "        \"Content-Type\": [\n"
            "            \"application/json\"\n"
            "        ],\n"
            "        \"X-B\": [\n"
            "            \"1\",\n"
            "            \"2\"\n"
            "        ]\n"
            "    },\n"
            "    \"Result\": {\n"
            "        \"m\": \"\\u003c\"\n"
            "    },\n"
            "    \"RawResult\": \"YWI=\"\n"
            "}\n");
  // A default response prints RawResult as null and has no map result.
  DetailedResponse empty;
  EXPECT_NE(empty.String().find("\"RawResult\": null"), std::string::npos);
  EXPECT_FALSE(empty.GetResultAsMap());
}

}  // namespace
}  // namespace pn::core
