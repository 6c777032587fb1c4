// `push-notifications init` as the host runs it: a logged-in session
// against the platform stand-in, answers piped into the choice prompt, and
// the instance file left in the working folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/json/parse.h"
#include "testing/process.h"
#include "testing/sandbox.h"

namespace pn::testing {
namespace {

// Three push instances in us-south, two in eu-gb, one whose CRN says
// "Push" and one that is no push instance.
constexpr const char* kSeed = R"({
  "accounts": [{"guid": "acct-e2e", "name": "Account", "owner": "dev@example.com"}],
  "users": [{"apikey": "e2e-user-apikey", "email": "dev@example.com", "name": "Dev", "account": "acct-e2e"}],
  "resource_groups": [{"guid": "rg-e2e", "name": "Default", "default": true}],
  "instances": [
    {"name": "south-1", "guid": "g1", "crn": "crn:v1:orbit:public:imfpush:us-south:a/acct-e2e:g1::", "region_id": "us-south"},
    {"name": "london-1", "guid": "g2", "crn": "crn:v1:orbit:public:imfpush:eu-gb:a/acct-e2e:g2::", "region_id": "eu-gb"},
    {"name": "south-2", "guid": "g3", "crn": "crn:v1:orbit:public:imfpush:us-south:a/acct-e2e:g3::", "region_id": "us-south"},
    {"name": "capital", "guid": "g4", "crn": "crn:v1:orbit:public:imfPush:us-south:a/acct-e2e:g4::", "region_id": "us-south"},
    {"name": "london-2", "guid": "g5", "crn": "crn:v1:orbit:public:imfpush:eu-gb:a/acct-e2e:g5::", "region_id": "eu-gb"},
    {"name": "db", "guid": "g6", "crn": "crn:v1:orbit:public:cloudantnosqldb:us-south:a/acct-e2e:g6::", "region_id": "us-south"},
    {"name": "south-3", "guid": "g7", "crn": "crn:v1:orbit:public:imfpush:us-south:a/acct-e2e:g7::", "region_id": "us-south"}
  ]
})";

// One Sandbox seeded with kSeed serves every test in the suite; it is created in SetUpTestSuite
// and deleted in TearDownTestSuite. Each test gets its own home folder, a fresh login and its own
// env_. ListingRequests counts every request the sandbox has seen since it started, so tests
// compare the count before and after a run.
class InitCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sb_ = new Sandbox({.seed_json = kSeed}); }
  static void TearDownTestSuite() { delete sb_; }

  // Logs in with the host tool and returns the plug-in's environment: the
  // stand-in's settings, the host folders, and the session as the plug-in
  // start hands it to the commands.
  void SetUp() override {
    // Host variables that could come from the outer environment are given no value, so the host
    // tool and the plug-in see only the settings defined here.
    env_ = {{"HOME", home_.path()},          {"ORBIT_HOME", home_.path()},  {"ORBIT_CONFIG_HOME", std::nullopt},
            {"ORBIT_COLOR", "false"},        {"ORBIT_TRACE", std::nullopt}, {"TRACE", std::nullopt},
            {"ORBIT_API_KEY", std::nullopt}, {"ZORVAN_COLOR", std::nullopt}};
    // The sandbox's own variables are copied in last, so they override any entry of the same name
    // above.
    for (const auto& [name, value] : sb_->Env()) env_[name] = value;
    RunOptions options;
    options.env = env_;
    // Logs in with the seeded user's API key in us-south, so the session the plug-in receives
    // targets that region. A failed login stops the test before init runs.
    auto login = pn::testing::Run(
        ToolPath("orbit"), {"login", "--endpoint", sb_->url(), "--apikey", "e2e-user-apikey", "--region", "us-south"},
        options);
    ASSERT_EQ(login.status, 0) << login.out << login.err;
    std::string file;
    // The host configuration may be written to either of two folders under home. If both exist,
    // the later path in the list is used.
    for (const char* dir : {"/.orbit/config.json", "/.zorvan/config.json"})
      if (std::filesystem::exists(home_.path() + dir)) file = home_.path() + dir;
    ASSERT_FALSE(file.empty()) << "login wrote no host configuration";
    auto config = json::Parse(ReadFile(file));
    ASSERT_TRUE(config && config->is_object());
    // Returns the string stored under key, or an empty string when the key is missing or its value
    // is not a string. An absent field therefore becomes an empty variable rather than a failure.
    auto text = [&](const json::Value& object, const char* key) {
      const json::Value* v = object.find(key);
      return v && v->is_string() ? v->text() : std::string();
    };
    // These variables hand the logged-in session to the plug-in the way the plug-in start hands it
    // to the commands.
    env_["API_ENDPOINT"] = text(*config, "APIEndpoint");
    env_["REGION"] = text(*config, "Region");
    env_["IAM_TOKEN"] = text(*config, "IAMToken");
    // RESOURCE_GROUP_GUID is set only when the configuration has a ResourceGroup entry.
    if (const json::Value* group = config->find("ResourceGroup")) env_["RESOURCE_GROUP_GUID"] = text(*group, "GUID");
    // The token is kept for TraceShowsTheListingWithoutTheToken, which requires it to begin with
    // "Bearer ".
    token_ = text(*config, "IAMToken");
  }

  // Runs init in cwd with input piped into stdin. The extra variables override env_ for this run
  // only, and the flags come after "init".
  RunResult Init(const std::string& cwd, const std::string& input,
                 const std::map<std::string, std::optional<std::string>>& extra = {},
                 const std::vector<std::string>& flags = {}) {
    RunOptions options;
    options.env = env_;
    for (const auto& [name, value] : extra) options.env[name] = value;
    options.cwd = cwd;
    options.input = input;
    std::vector<std::string> args = {"init"};
    args.insert(args.end(), flags.begin(), flags.end());
    return pn::testing::Run(PluginPath(), args, options);
  }

  // Resource-controller requests the stand-in has received so far.
  static std::size_t ListingRequests() {
    // A request counts when its path starts with "/v2/"; rfind with position 0 is a prefix test.
    // Every recorded request is expected to carry a "path" entry.
    std::size_t n = 0;
    const json::Value requests = sb_->Requests();
    for (const auto& r : requests.items())
      if (r.find("path")->text().rfind("/v2/", 0) == 0) ++n;
    return n;
  }

  static Sandbox* sb_;
  TempDir home_;
  std::map<std::string, std::optional<std::string>> env_;
  std::string token_;
};
Sandbox* InitCommand::sb_ = nullptr;

TEST_F(InitCommand, PromptsAmongTheRegionsPushInstancesAndWritesTheChoice) {
  TempDir work;
  // Only the us-south push instances are offered, in listing order: south-1, south-2 and south-3.
  // Capital is excluded because its CRN says imfPush, db is another service, and the london
  // instances are in eu-gb. The answer 2 picks south-2, and the file is written with two-space
  // indent and no trailing newline.
  auto r = Init(work.path(), "2\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Initializing Orbit Push Notifications Service plug-in...\n"
            "\n"
            "Select a push instance:\n1. south-1\n2. south-2\n3. south-3\nEnter a number> 2\n"
            "OK\n"
            "Push instance 'south-2' was selected.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(work.File("config.json")), "{\n  \"instance_name\": \"south-2\"\n}");

  // Again in the same folder: replaced. In another folder: the first stays.
  auto again = Init(work.path(), "3\n");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadFile(work.File("config.json")), "{\n  \"instance_name\": \"south-3\"\n}");
  TempDir other;
  EXPECT_EQ(Init(other.path(), "1\n").status, 0);
  EXPECT_EQ(ReadFile(other.File("config.json")), "{\n  \"instance_name\": \"south-1\"\n}");
  EXPECT_EQ(ReadFile(work.File("config.json")), "{\n  \"instance_name\": \"south-3\"\n}");
}

TEST_F(InitCommand, ClosedInputFailsAndKeepsThePreviousFile) {
  TempDir work;
  WriteFile(work.File("config.json"), "{\n  \"instance_name\": \"kept\"\n}");
  // Empty input means stdin ends before any answer. Init fails with a hint about --instance, and
  // the existing file keeps its content.
  auto r = Init(work.path(), "");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("FAILED\nCould not read from input: ")) << r.err;
  EXPECT_NE(r.err.find("\nUse --instance NAME to select the push service instance without a prompt.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(work.File("config.json")), "{\n  \"instance_name\": \"kept\"\n}");
}

TEST_F(InitCommand, InstanceFlagSelectsWithoutAPrompt) {
  TempDir work;
  // No input at all, as in a CI job; PN_INSTANCE is for the message commands.
  auto r = Init(work.path(), "", {{"PN_INSTANCE", "south-1"}}, {"--instance", "south-3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Initializing Orbit Push Notifications Service plug-in...\nOK\nPush instance 'south-3' was selected.\n");
  EXPECT_EQ(ReadFile(work.File("config.json")), "{\n  \"instance_name\": \"south-3\"\n}");

  // A name that is not a push instance of the region: the names to choose from.
  for (const char* wrong : {"london-1", "South-3", "capital"}) {
    auto refused = Init(work.path(), "", {}, {"--instance=" + std::string(wrong)});
    EXPECT_EQ(refused.status, 1) << wrong;
    EXPECT_EQ(refused.err, "FAILED\nNo push service instance is named " + std::string(wrong) +
                               ". The push service instances in this region are: south-1, south-2, south-3\n\n");
  }
  EXPECT_EQ(ReadFile(work.File("config.json")), "{\n  \"instance_name\": \"south-3\"\n}");
}

TEST_F(InitCommand, TraceShowsTheListingWithoutTheToken) {
  TempDir work;
  // Both trace variables are on, so the listing request is written to stderr with its
  // Authorization header masked.
  auto r = Init(work.path(), "1\n", {{"TRACE", "true"}, {"ORBIT_TRACE", "true"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Retrieving push instances in this account."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("GET /v2/resource_instances?type=service_instance HTTP/1.1"), std::string::npos);
  EXPECT_NE(r.err.find("Authorization: [PRIVATE DATA HIDDEN]"), std::string::npos);
  ASSERT_TRUE(token_.starts_with("Bearer ")) << token_;
  // The token is checked without its seven-character "Bearer " prefix, so the bare credential must
  // appear in neither stream.
  EXPECT_EQ(r.err.find(token_.substr(7)), std::string::npos);
  EXPECT_EQ(r.out.find(token_.substr(7)), std::string::npos);
}

TEST_F(InitCommand, NoPushInstanceInTheRegionSelectsNothing) {
  RunOptions options;
  options.env = env_;
  // Logs in again with region jp-tok, where the seed has no instance, before init runs. The
  // expected failure names that region.
  ASSERT_EQ(pn::testing::Run(ToolPath("orbit"),
                             {"login", "--endpoint", sb_->url(), "--apikey", "e2e-user-apikey", "--region", "jp-tok"},
                             options)
                .status,
            0);
  TempDir work;
  auto r = Init(work.path(), "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Initializing Orbit Push Notifications Service plug-in...\n");
  EXPECT_EQ(r.err, "FAILED\nNo push service instance in region jp-tok.\n\n");
  // When nothing is selected, no config.json is created.
  EXPECT_FALSE(std::filesystem::exists(work.File("config.json")));

  // A selection made before stays as it was.
  WriteFile(work.File("config.json"), R"({"instance_name": "south-1"})");
  EXPECT_EQ(Init(work.path(), "").status, 1);
  EXPECT_EQ(ReadFile(work.File("config.json")), R"({"instance_name": "south-1"})");
}

TEST_F(InitCommand, ChangesOnlyTheInstanceNameOfTheProjectsConfigJson) {
  struct Case {
    std::string before, after;
  };
  // The cases check several rules. The top-level key is matched in any letter case, and it is
  // replaced in place. A nested instance_name is left alone, and a new top-level key is added
  // last. CRLF line ends and tab indent are copied for an added key. An empty file or an empty
  // object gets the default layout.
  const Case cases[] = {
      // The key in any letter case; values, order and layout kept.
      {"{\n  \"database\": {\"url\": \"postgres://db\", \"pool\": 5},\n  \"Instance_Name\": \"old\",\n  \"ratio\": "
       "1.50\n}\n",
       "{\n  \"database\": {\"url\": \"postgres://db\", \"pool\": 5},\n  \"Instance_Name\": \"south-3\",\n  \"ratio\": "
       "1.50\n}\n"},
      // Absent: added last, in the file's own layout.
      {R"({"database": {"url": "x", "instance_name": "nested"}, "retries": 3})",
       R"({"database": {"url": "x", "instance_name": "nested"}, "retries": 3, "instance_name": "south-3"})"},
      {"{\r\n\t\"a\": [],\r\n\t\"b\": null\r\n}\r\n",
       "{\r\n\t\"a\": [],\r\n\t\"b\": null,\r\n\t\"instance_name\": \"south-3\"\r\n}\r\n"},
      // Nothing to keep.
      {"", "{\n  \"instance_name\": \"south-3\"\n}"},
      {"{}", "{\n  \"instance_name\": \"south-3\"\n}"},
  };
  for (const auto& c : cases) {
    TempDir work;
    WriteFile(work.File("config.json"), c.before);
    auto r = Init(work.path(), "", {}, {"--instance", "south-3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(work.File("config.json")), c.after);
  }

  // Not a JSON object: left as it is, before any request.
  for (const char* text : {"[1, 2]", "instance_name: x", R"({"a": 1,})", "null"}) {
    TempDir work;
    WriteFile(work.File("config.json"), text);
    const std::size_t before = ListingRequests();
    auto r = Init(work.path(), "1\n");
    EXPECT_EQ(r.status, 1) << text;
    EXPECT_TRUE(r.err.starts_with("FAILED\n./config.json is not a JSON object, so it was left as it is: ")) << r.err;
    EXPECT_EQ(ReadFile(work.File("config.json")), text);
    EXPECT_EQ(ListingRequests(), before);
  }
}

}  // namespace
}  // namespace pn::testing
