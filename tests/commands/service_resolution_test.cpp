// Instance resolution against the platform stand-in: which instance and key
// are chosen, the order and form of the resource-controller requests, the
// failures that end a command, the local instance file and the trace.
#include <gtest/gtest.h>

#include "commands/pushservicev1/controller.h"
#include "commands/pushservicev1/instance_file.h"
#include "commands/pushservicev1/push_client.h"
#include "commands/session.h"
#include "service_fixture_test.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::commands::pushservicev1 {
namespace {

using namespace fixture;

// The client handle for the named instance under the current environment.
Result<std::shared_ptr<PushClient>> Initialize(const std::string& name) {
  // A fresh resolver and session are built on each call, so environment changes made inside a test
  // take effect.
  return PushClient::Open(std::make_shared<InstanceResolver>(Session::FromEnvironment()), name);
}

// The API key, or empty when none was found.
std::string KeyOf(ResourceController& rc, const std::string& name) {
  // ApiKeyNotFound is the expected no-key outcome and maps to empty; any other error fails the
  // test with its message and still yields empty.
  auto key = getApiKey(rc, name);
  if (!key && key.error().As<ApiKeyNotFound>() == nullptr) ADD_FAILURE() << key.error().message();
  return key.value_or("");
}

TEST(ResolveInstance, FirstInstanceByExactNameAndItsFirstKey) {
  PlatformSession session;
  ResourceController rc(Session::FromEnvironment());
  CaptureStream err(std::cerr);
  // Each case checks both lookups against the main group: names match exactly and
  // case-sensitively, the first instance wins, and its key is the first whose appGuid matches that
  // instance's guid.
  struct Case {
    std::string name, guid, key;
  } cases[] = {
      {"push-a", "guid-a1", "apikey-a1-first"},  // a duplicate name: the first; the other's key is skipped
      {"PUSH-A", "guid-upper", ""},              // found, but no key carries its GUID
      {"Push-A", "", ""},                        // letter case matters
      {"push-london", "guid-london", "apikey-london"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rc.ApplicationId(c.name), c.guid);
    EXPECT_EQ(KeyOf(rc, c.name), c.key);
  }
  // A lookup that finds nothing is silent, so no case writes anything to stderr.
  EXPECT_EQ(err.str(), "");
}

TEST(ResolveInstance, KeysAreListedBeforeInstancesWithTheSessionToken) {
  PlatformSession session;
  ResourceController rc(Session::FromEnvironment());
  // Exactly two requests are expected: keys are listed before instances, both filtered by the
  // session's group, and each carries the session token and asks for JSON.
  std::size_t before = RequestCount();
  ASSERT_EQ(getApiKey(rc, "push-a"), "apikey-a1-first");
  auto requests = RequestsSince(before);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Line(requests[0]), "GET /v2/resource_keys?resource_group_id=rg-main-0001");
  EXPECT_EQ(Line(requests[1]), "GET /v2/resource_instances?resource_group_id=rg-main-0001");
  for (const json::Value& r : requests) {
    EXPECT_EQ(Text(*r.find("headers"), "Authorization"), UserToken());
    EXPECT_EQ(Text(*r.find("headers"), "Accept"), "application/json");
  }
}

TEST(ResolveInstance, GroupIdIsEncodedIntoTheQuery) {
  // The group id holds &, =, space and #, and must stay one query value. Form encoding turns these
  // into %26, %3D, + and %23, so no group matches.
  PlatformSession session("x&resource_group_id=rg-main-0001 #");
  ResourceController rc(Session::FromEnvironment());
  std::size_t before = RequestCount();
  EXPECT_EQ(rc.ApplicationId("push-a"), "");  // no group of that name: nothing listed
  auto requests = RequestsSince(before);
  // ApplicationId on its own sends only the instance listing and does not list keys.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Text(requests[0], "query"), "resource_group_id=x%26resource_group_id%3Drg-main-0001+%23");
}

TEST(ResolveInstance, WrongShapesNeverMatch) {
  // The odd group holds entries whose name, guid, crn or key field has the wrong type; such
  // entries are skipped rather than treated as errors.
  PlatformSession session(kOddGroup, "ap-north");
  ResourceController rc(Session::FromEnvironment());
  EXPECT_EQ(rc.ApplicationId("odd"), "guid-odd");  // the entry with a numeric guid is passed over
  // The numeric name 7 is not matched by the string "7".
  EXPECT_EQ(rc.ApplicationId("7"), "");
  EXPECT_EQ(KeyOf(rc, "odd"), "");  // its one key has a numeric apikey
}

TEST(ResolveInstance, RefusedListingCountsAsEmptyAndEndsWithKeyNotFound) {
  PlatformSession session;
  // A rejected token makes the controller answer 401. That listing counts as empty, so the result
  // is ApiKeyNotFound.
  session.env().Set("IAM_TOKEN", "Bearer not-a-token");
  auto client = Initialize("push-a");
  ASSERT_FALSE(client);
  // The summary names the first answer that held no listing.
  EXPECT_THAT(client, FailsWith("Api key not found for instance push-a. (GET " + Platform().url() +
                                "/v2/resource_keys: 401 Unauthorized)"));
  // The error keeps its type through Open, so callers can test for ApiKeyNotFound and read the
  // instance name from it.
  ASSERT_NE(client.error().As<ApiKeyNotFound>(), nullptr);
  EXPECT_EQ(client.error().As<ApiKeyNotFound>()->instance, "push-a");
}

TEST(ResolveInstance, UnsentRequestEndsTheCommandWithTheLookupsMessage) {
  PlatformSession session;
  struct Case {
    std::string endpoint;
  } cases[] = {{ClosedEndpoint()}, {""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    session.env().Set("API_ENDPOINT", c.endpoint);
    ResourceController rc(Session::FromEnvironment());
    CaptureStream stderr_text(std::cerr);
    auto key = getApiKey(rc, "push-a");
    ASSERT_FALSE(key);
    // The key message keeps the double space after "retrieving" and ends with a period; the text
    // in between comes from the transport error.
    EXPECT_THAT(key, FailsWith(::testing::StartsWith("Error while retrieving  api key "))) << key.error().message();
    EXPECT_TRUE(key.error().message().ends_with("."));
    // "YYYY/MM/DD hh:mm:ss Problem sending request <error> "
    std::string line = stderr_text.str();
    // The timestamp "YYYY/MM/DD hh:mm:ss" takes indexes 0 to 18 and a space follows, so the fixed
    // text starts at index 20. Index 4 is the first date slash and index 10 is the space after the
    // date.
    ASSERT_GE(line.size(), 20u) << line;
    EXPECT_EQ(line[4], '/');
    EXPECT_EQ(line[10], ' ');
    EXPECT_EQ(line.substr(20, 24), "Problem sending request ");
    EXPECT_TRUE(line.ends_with(" \n"));

    // ApplicationId reports an unsent instance listing with its own text, separate from the key
    // lookup's.
    auto guid = rc.ApplicationId("push-a");
    ASSERT_FALSE(guid);
    EXPECT_THAT(guid, FailsWith(::testing::StartsWith("Error while retrieving applicationid ")))
        << guid.error().message();
  }
}

TEST(ResolveInstance, FaultyControllerRepliesEndTheCommandCleanly) {
  PlatformSession session;
  struct Case {
    std::string rule, err_start;
  } cases[] = {
      {R"({"path": "/v2/resource_keys", "drop": true})", "Error while retrieving  api key "},
      {R"({"path": "/v2/resource_instances", "drop": true})", "Error while retrieving applicationid "},
      // Longer than the 10-second limit of a lookup; the stand-in is not waited for.
      {R"({"path": "/v2/resource_keys", "delay_ms": 12000, "times": 1})", "Error while retrieving  api key "},
      // The summary names what the controller answered.
      {R"({"path": "/v2/resource_keys", "status": 500, "body": "<html>oops</html>", "content_type": "text/html"})",
       "Api key not found for instance push-a. (GET https://127.0.0.1:" + std::to_string(Platform().port()) +
           "/v2/resource_keys: 500 Internal Server Error)"},
      {R"({"path": "/v2/resource_instances", "status": 200, "body": {"resources": "not a list"}})",
       "Api key not found for instance push-a. (GET https://127.0.0.1:" + std::to_string(Platform().port()) +
           "/v2/resource_instances: the answer is not a listing)"},
  };
  // The first two cases drop the connection, and the delayed answer exceeds the lookup limit; all
  // three are send failures with the lookup's message. A 500 answer, or a resources field that is
  // not a list, counts as no listing and gives ApiKeyNotFound naming that answer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Faults are a JSON list of rules. The list is cleared right after Initialize so the next case
    // and later tests get normal answers.
    Platform().SetFaults("[" + c.rule + "]");
    CaptureStream stderr_text(std::cerr);
    auto client = Initialize("push-a");
    Platform().SetFaults("[]");
    ASSERT_FALSE(client);
    EXPECT_THAT(client, FailsWith(::testing::StartsWith(c.err_start))) << client.error().message();
  }
}

TEST(ResolveInstance, ResourceControllerAndStagingAddresses) {
  ScopedEnv env;
  env.Set("PN_RC_HOST_LABEL", std::nullopt);
  env.Set("PN_STAGING_API_ENDPOINT", "https://staging.example");
  env.Set("PN_IAM_TOKEN_URL", "https://iam.example/identity/token");
  env.Set("PN_STAGING_IAM_TOKEN_URL", "https://iam.staging.example/identity/token");
  env.Set("PN_PUSH_HOST_SUFFIX", ".push.example");
  env.Set("PN_STAGING_PUSH_HOST_SUFFIX", ".push.staging.example");
  env.Set("REGION", "eu-gb");
  struct Case {
    std::optional<std::string> endpoint;
    std::string controller, token, push;
  } cases[] = {
      {"https://cloud.example", "https://resource-controller.cloud.example", "https://iam.example/identity/token",
       "https://eu-gb.push.example/velora/v1"},
      {"https://staging.example", "https://resource-controller.staging.example",
       "https://iam.staging.example/identity/token", "https://eu-gb.push.staging.example/velora/v1"},
      {"https://staging.example/", "https://resource-controller.staging.example/", "https://iam.example/identity/token",
       "https://eu-gb.push.example/velora/v1"},
      {"HTTPS://STAGING.EXAMPLE", "https://resource-controller.STAGING.EXAMPLE", "https://iam.example/identity/token",
       "https://eu-gb.push.example/velora/v1"},
      {"http://ab.example", "https://resource-controller.b.example", "https://iam.example/identity/token",
       "https://eu-gb.push.example/velora/v1"},  // the scheme is cut by length
      {"short", "https://resource-controller.", "https://iam.example/identity/token",
       "https://eu-gb.push.example/velora/v1"},
      {std::nullopt, "https://resource-controller.", "https://iam.example/identity/token",
       "https://eu-gb.push.example/velora/v1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint.value_or("<unset>"));
    env.Set("API_ENDPOINT", c.endpoint);
    Session s = Session::FromEnvironment();
    EXPECT_EQ(s.ResourceControllerEndpoint(), c.controller);
    EXPECT_EQ(s.TokenUrl(), c.token);
    EXPECT_EQ(s.PushServiceUrl(), c.push);
  }
  // With the label set to empty, the endpoint is used as the controller address unchanged.
  env.Set("PN_RC_HOST_LABEL", "");
  env.Set("API_ENDPOINT", "https://127.0.0.1:8443");
  EXPECT_EQ(Session::FromEnvironment().ResourceControllerEndpoint(), "https://127.0.0.1:8443");
}

TEST(LoadFromConfig, ReadsTheFirstInstanceFileAnyKeyCase) {
  struct Case {
    std::string file, text, want;
  } cases[] = {
      {"config.json", R"({"INSTANCE_NAME": "upper-key"})", "upper-key"},
      {"config.json", "{\n  \"instance_name\": \"\"\n}", ""},
      {"config.yaml", "instance_name: from-yaml\n", "from-yaml"},
      {"config.env", "INSTANCE_NAME=from-env\n", "from-env"},
  };
  // Each case runs in a fresh folder holding one config file of json, yaml or env form. The key
  // matches in any letter case, an empty value comes back empty, and nothing is printed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScopedWorkDir dir;
    testing::WriteFile(dir.File(c.file), c.text);
    CaptureStream out(std::cout);
    EXPECT_EQ(LoadFromConfig(kInstanceNameKey, std::cout), c.want);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(LoadFromConfig, MissingOrBrokenFileYieldsEmptyNameAndANotice) {
  {
    // With no config file, the notice names the stem "config" and the working folder in brackets.
    ScopedWorkDir dir;
    CaptureStream out(std::cout);
    EXPECT_EQ(LoadFromConfig(kInstanceNameKey, std::cout), "");
    char buffer[4096];
    std::string here = ::getcwd(buffer, sizeof buffer);
    EXPECT_EQ(out.str(), "Config not found... Config File \"config\" Not Found in \"[" + here + "]\"\n");
  }
  // A json file that is empty, truncated or an array stops the search, so the yaml beside it is
  // never read and the notice carries the parse prefix.
  for (const char* broken : {"", "{\"instance_name\": ", "[]"}) {
    ScopedWorkDir dir;
    testing::WriteFile(dir.File("config.json"), broken);
    testing::WriteFile(dir.File("config.yaml"), "instance_name: not-read\n");
    CaptureStream out(std::cout);
    EXPECT_EQ(LoadFromConfig(kInstanceNameKey, std::cout), "");
    EXPECT_TRUE(out.str().starts_with("Config not found... While parsing config: ")) << out.str();
  }
}

// With TRACE naming a file, each lookup step and its HTTP exchange are written in order, with the
// Authorization header and whole credentials objects masked.
TEST(ResolveTrace, LookupLinesInOrderWithSecretsMasked) {
  PlatformSession session;
  testing::TempDir dir;
  std::string trace_file = dir.File("trace.log");
  session.env().Set("TRACE", trace_file);
  ResourceController rc(Session::FromEnvironment());
  ASSERT_EQ(getApiKey(rc, "push-a"), "apikey-a1-first");
  std::string trace = testing::ReadFile(trace_file);

  std::size_t at = 0;
  for (const char* expected :
       {"Retrieving api key.\n", "GET /v2/resource_keys?resource_group_id=rg-main-0001 HTTP/1.1",
        "Authorization: [PRIVATE DATA HIDDEN]",
        // A key's credentials are hidden whole.
        "\"credentials\":\"[PRIVATE DATA HIDDEN]\"", "Retrieving ApplicationID for the instance push-a.\n",
        "GET /v2/resource_instances?resource_group_id=rg-main-0001 HTTP/1.1", "ApplicationID guid-a1.\n",
        "Found api key for instance push-a\n"}) {
    std::size_t found = trace.find(expected, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << expected << "\n" << trace;
    at = found + 1;
  }
  // Neither the bare token nor any key text may appear, including apikey-a2 from the key of the
  // other push-a that was skipped.
  std::string token = UserToken().substr(std::string("Bearer ").size());
  EXPECT_EQ(trace.find(token), std::string::npos);
  EXPECT_EQ(trace.find("apikey-a1-first"), std::string::npos);
  EXPECT_EQ(trace.find("apikey-a2"), std::string::npos);
}

}  // namespace
}  // namespace pn::commands::pushservicev1
