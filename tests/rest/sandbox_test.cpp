// The client stack (REST client, trace transport, default transport) against
// the platform stand-in over HTTPS with its own CA.
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include "rest/client.h"
#include "testing/process.h"
#include "testing/scoped_env.h"
#include "trace/printer.h"
#include "trace/transport.h"

namespace pn::rest {
namespace {

// Only SSL_CERT_FILE makes the sandbox CA trusted. The global trace::Logger is swapped for one
// writing to a temporary file, and it is restored before that file is read.
TEST(RestAgainstSandbox, GrantsATokenOverTracedHttps) {
  pn::testing::Sandbox sandbox;
  auto env = pn::testing::NoProxies();
  env["SSL_CERT_FILE"] = sandbox.ca_file();
  pn::testing::ScopedEnv scoped(env);
  pn::testing::TempDir dir;
  auto saved = trace::Logger;
  trace::Logger = trace::NewLogger(dir.File("trace.log"));

  // The REST client sits on a net client whose default transport is wrapped by the trace-logging
  // transport, so every exchange is written to the log.
  Client client(std::make_shared<net::Client>(trace::NewTraceLoggingTransport(net::NewTransport({}))));
  const std::string url = "https://iam.localhost:" + std::to_string(sandbox.port()) + "/identity/token";
  json::Value token;
  auto ok = client.Do(PostRequest(url)
                          .Field("grant_type", "urn:tarvo:params:oauth:grant-type:apikey")
                          .Field("apikey", "sandbox-push-demo-apikey"),
                      &token);
  ASSERT_TRUE(ok) << ok.error().message();
  ASSERT_NE(token.find("access_token"), nullptr);
  const std::string access = token.find("access_token")->text();

  json::Value problem;
  // Because an error target is given, the refusal counts as success: the result reports status 400
  // and the body lands in `problem`.
  auto refused = client.Do(
      PostRequest(url).Field("grant_type", "urn:tarvo:params:oauth:grant-type:apikey").Field("apikey", "no-such-key"),
      &token, &problem);
  ASSERT_TRUE(refused) << refused.error().message();
  EXPECT_EQ(refused->status_code, 400);
  EXPECT_EQ(problem.find("errorCode")->text(), "ZVNIM0415E");
  trace::Logger = saved;

  // The log must hide the API key and the issued token, yet keep harmless parts such as the token
  // type and the Host header.
  std::string trace = pn::testing::ReadFile(dir.File("trace.log"));
  EXPECT_EQ(trace.find("sandbox-push-demo-apikey"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(access), std::string::npos) << trace;
  EXPECT_NE(trace.find("\"token_type\":\"Bearer\""), std::string::npos) << trace;
  EXPECT_NE(trace.find("Host: iam.localhost:"), std::string::npos) << trace;
}

}  // namespace
}  // namespace pn::rest
