// The client handle end to end against the stand-in: the client is
// built for the chosen key, the regional URL and the token URL, and the
// trace tells the story in order.
#include <gtest/gtest.h>

#include "commands/pushservicev1/controller.h"
#include "commands/pushservicev1/push_client.h"
#include "commands/session.h"
#include "push/push_service.h"
#include "service_fixture_test.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::commands::pushservicev1 {
namespace {

using namespace fixture;

// Builds the handle the way a command does, with a resolver over the session read from the
// environment, opened for one instance name.
Result<std::shared_ptr<PushClient>> Initialize(const std::string& name) {
  return PushClient::Open(std::make_shared<InstanceResolver>(Session::FromEnvironment()), name);
}

TEST(InitializeServiceInstance, ClientUsesTheInstanceKeyAndRegionalUrl) {
  PlatformSession session;
  testing::TempDir dir;
  session.env().Set("TRACE", dir.File("trace.log"));
  auto handle = Initialize("push-a");
  ASSERT_TRUE(handle) << handle.error().message();
  auto client = (*handle)->Current();
  std::string push_url = "https://us-south.localhost:" + std::to_string(Platform().port()) + "/velora/v1";
  EXPECT_EQ(client->Service.GetServiceURL(), push_url);

  // Counting the logged requests first isolates this one call: a token exchange that sends the
  // first key of guid-a1, then the status request to the regional host.
  std::size_t before = RequestCount();
  auto status =
      client->GetAppMessageStatus(::pn::pushservicev1::NewGetAppMessageStatusOptions("guid-a1", "no-such-message"));
  auto requests = RequestsSince(before);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Line(requests[0]), "POST /identity/token");
  EXPECT_NE(Text(requests[0], "body").find("apikey=apikey-a1-first"), std::string::npos);
  EXPECT_EQ(Line(requests[1]), "GET /velora/v1/apps/guid-a1/messages/no-such-message/status");
  EXPECT_TRUE(Text(*requests[1].find("headers"), "Host").starts_with("us-south.localhost"));

  std::string trace = testing::ReadFile(dir.File("trace.log"));
  std::size_t at = 0;
  // at moves one past each match, so every line must appear after the previous one, and the
  // repeated RESPONSE: needs a second occurrence.
  for (const char* expected : {"Initializing service instance.\n", "Retrieving api key.\n", "/v2/resource_keys",
                               "RESPONSE:", "Retrieving ApplicationID for the instance push-a.\n",
                               "/v2/resource_instances", "RESPONSE:", "ApplicationID guid-a1.\n",
                               "Found api key for instance push-a\n", "Service instance initialized successfully.\n"}) {
    std::size_t found = trace.find(expected, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << expected << "\n" << trace;
    at = found + 1;
  }
}

TEST(InitializeServiceInstance, ClientErrorsEndTheCommandWithTheirOwnText) {
  PlatformSession session;
  // getApiKey is a replaceable function object, so it is restored right after Initialize to keep
  // the braced key away from later tests.
  auto saved = getApiKey;
  getApiKey = [](ResourceController&, const std::string&) -> Result<std::string> { return "{wrapped-key}"; };
  auto handle = Initialize("push-a");
  getApiKey = saved;
  // The braced key is rejected while the client is built, and the handle carries that validation
  // text unchanged.
  ASSERT_FALSE(handle);
  EXPECT_THAT(handle,
              FailsWith("The ApiKey property is invalid. Please remove any surrounding {, }, or \" characters."));
}

}  // namespace
}  // namespace pn::commands::pushservicev1
