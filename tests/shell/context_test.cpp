/*
 * Tests the plugin context built on a temporary ORBIT_CONFIG_HOME that holds the host's main
 * config.json and a .cf/config.json file. The tests cover which API endpoint it reports, how
 * environment variables override stored settings, how an unreadable file ends the program, and how
 * IAM and UAA renewals write back. ContextTest makes the directory and clears every variable the
 * context reads. RenewalTest adds one sandbox server per suite, whose environment is copied into
 * each test. Each test writes its files first and only then calls Open, so the context sees them.
 */
#include "shell/context.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/exit.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "hostconfig/unprivileged.h"
#include "testing/process.h"
#include "testing/result_matchers.h"
#include "testing/sandbox.h"
#include "testing/scoped_env.h"
#include "tokens/errors.h"

using ::pn::testing::FailsWith;
namespace pn::shell {
namespace {

using pn::testing::ReadFile;
using pn::testing::ScopedEnv;
using pn::testing::TempDir;
using pn::testing::WriteFile;
namespace fs = std::filesystem;

// Parses the text and records a non-fatal failure naming that text if it is not valid JSON. In
// that case it returns a default json::Value, so the calling test can keep running and report its
// own mismatches.
json::Value Doc(const std::string& text) {
  auto doc = json::Parse(text);
  EXPECT_TRUE(doc) << text;
  return doc ? *doc : json::Value();
}

// Collects the top-level keys in the order members() gives them. The renewal test uses this to
// check the key order of the rewritten file, not just its contents.
std::vector<std::string> Keys(const std::string& text) {
  std::vector<std::string> keys;
  json::Value doc = Doc(text);
  for (const auto& m : doc.members()) keys.push_back(m.key);
  return keys;
}

// A host configuration directory in ORBIT_CONFIG_HOME, with every variable
// that the context reads unset.
class ContextTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, and dir_ is declared before env_, so dir_.path()
  // is valid here. Each std::nullopt entry unsets a variable for the test's lifetime. Both the
  // ORBIT_ and ZORVAN_ spellings are cleared so a value from the runner's shell cannot change the
  // results.
  ContextTest()
      : env_{{"ORBIT_CONFIG_HOME", dir_.path()},
             {"IAM_ENDPOINT", std::nullopt},
             {"ORBIT_TRACE", std::nullopt},
             {"ZORVAN_TRACE", std::nullopt},
             {"ORBIT_COLOR", std::nullopt},
             {"ZORVAN_COLOR", std::nullopt},
             {"ORBIT_CLI", std::nullopt},
             {"ZORVAN_CLI", std::nullopt},
             {"ORBIT_PLUGIN_NAMESPACE", std::nullopt},
             {"ZORVAN_PLUGIN_NAMESPACE", std::nullopt}} {}

  // The plugin name chosen here becomes the plugins/push-notifications directory that
  // FreshDirectoryCreatesBothFiles checks.
  std::unique_ptr<PluginContext> Open() { return InitPluginContext("push-notifications"); }
  std::string MainPath() const { return dir_.File("config.json"); }
  std::string Main() const { return ReadFile(MainPath()); }
  void WriteMain(const std::string& text) { WriteFile(MainPath(), text); }
  // Creates the .cf subdirectory first, because the temporary directory starts empty.
  void WriteCF(const std::string& text) {
    fs::create_directories(dir_.File(".cf"));
    WriteFile(dir_.File(".cf/config.json"), text);
  }

  // Must stay declared above env_, because env_'s initialiser reads dir_.path().
  TempDir dir_;
  ScopedEnv env_;
};

// The expected values show the rule: the main file's APIEndpoint is used only when its SDKVersion
// compares at or above 0.1.1; otherwise the CF file's Target is used. "0.10.0" is numerically
// above "0.1.1", so main wins, while "0.1.0", "0.0.9" and the empty version fall back to the CF
// Target.
TEST_F(ContextTest, APIEndpointFollowsTheVersionOfTheLastFullWrite) {
  struct Case {
    std::string sdk_version, want;
  };
  const Case cases[] = {
      {"0.3.0", "https://main"}, {"0.1.1", "https://main"}, {"0.10.0", "https://main"},
      {"0.1.0", "https://cf"},   {"", "https://cf"},        {"0.0.9", "https://cf"},
  };
  for (const auto& c : cases) {
    WriteMain(R"({"APIEndpoint": "https://main", "SDKVersion": ")" + c.sdk_version + R"("})");
    WriteCF(R"({"ConfigVersion": 3, "Target": "https://cf"})");
    auto context = Open();
    EXPECT_EQ(context->APIEndpoint(), c.want) << c.sdk_version;
    EXPECT_TRUE(context->HasAPIEndpoint());
  }
  // With no SDKVersion the CF file decides, and that file has no Target. So no endpoint is
  // reported even though the main file holds one.
  WriteMain(R"({"APIEndpoint": "https://main"})");
  WriteCF(R"({"ConfigVersion": 3})");
  EXPECT_FALSE(Open()->HasAPIEndpoint());
}

// Files appear lazily. The main file is absent right after Open but can be read once APIEndpoint
// has been queried. The plugin directory is reported by PluginDirectory without being made; it is
// created only by the first PluginConfig query, and its file then holds "{}".
TEST_F(ContextTest, FreshDirectoryCreatesBothFiles) {
  auto context = Open();
  EXPECT_FALSE(fs::exists(MainPath()));
  EXPECT_EQ(context->APIEndpoint(), "");
  EXPECT_EQ(Doc(Main()).find("SDKVersion")->text(), "");
  EXPECT_TRUE(fs::exists(dir_.File(".cf/config.json")));
  EXPECT_EQ(context->PluginDirectory(), dir_.File("plugins/push-notifications"));
  EXPECT_FALSE(fs::exists(dir_.File("plugins")));
  EXPECT_FALSE(context->PluginConfig().Exists("x"));
  EXPECT_EQ(ReadFile(dir_.File("plugins/push-notifications/config.json")), "{}");
}

// The variables are set after Open, yet they take effect, so the context reads the environment on
// every call. An empty ORBIT_TRACE does not win, and ZORVAN_TRACE supplies the value instead. A
// stored CheckCLIVersionDisabled of true turns VersionCheckEnabled off.
TEST_F(ContextTest, EnvironmentOverrides) {
  WriteMain(R"({"Trace": "stored", "ColorEnabled": "true", "CheckCLIVersionDisabled": true, "Locale": "fr_FR"})");
  auto context = Open();
  EXPECT_EQ(context->Trace(), "stored");
  env_.Set("ORBIT_TRACE", "");
  env_.Set("ZORVAN_TRACE", "/tmp/trace.log");
  EXPECT_EQ(context->Trace(), "/tmp/trace.log");
  env_.Set("ORBIT_COLOR", "false");
  EXPECT_EQ(context->ColorEnabled(), "false");
  EXPECT_EQ(context->CLIName(), "");
  EXPECT_EQ(context->CommandNamespace(), "");
  env_.Set("ZORVAN_PLUGIN_NAMESPACE", "pn");
  EXPECT_EQ(context->CommandNamespace(), "pn");
  EXPECT_FALSE(context->VersionCheckEnabled());
  EXPECT_EQ(context->Locale(), "fr_FR");
  // The repository side of the same object answers with the context's rules.
  auto* repo = dynamic_cast<hostconfig::ReadWriter*>(context.get());
  // The context object also implements hostconfig::ReadWriter. The assertions below check that
  // going through that interface gives the same overridden answers.
  ASSERT_NE(repo, nullptr);
  EXPECT_EQ(repo->Trace(), "/tmp/trace.log");
  EXPECT_EQ(repo->Locale(), "fr_FR");
}

// Each part of the dot-separated versions is compared as a number. A missing part counts as 0, so
// "0.1" equals "0.1.0". The expected values also treat an unparsable part ("x", an empty part, or
// a 20-digit number) as 0, accept a leading "+", and place "-1" below "0".
TEST(CompareVersionTest, Table) {
  struct Case {
    std::string a, b;
    int want;
  };
  const Case cases[] = {
      {"1", "0.1.1", 1},     {"0.1", "0.1.0", 0},
      {"", "0.1.1", -1},     {"0.10.0", "0.9.9", 1},
      {"0.3.0", "0.3.0", 0}, {"1.x.2", "1.0.2", 0},
      {"1..1", "1.0.1", 0},  {"+2", "2", 0},
      {"-1", "0", -1},       {"99999999999999999999", "0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(compareVersion(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

// Mode 0200 makes the main file write-only for its owner. The test runs unprivileged because an
// unrestricted user could read the file anyway. Open itself succeeds, and the failure only appears
// at the first read (Locale). The ExitTrap turns the program's exit into a pn::ExitCalled that
// carries status 2.
TEST_F(ContextTest, UnreadableHostFileStopsWithConfigurationError) {
  WriteMain(R"({"Trace": "x"})");
  chmod(MainPath().c_str(), 0200);
  pn::testing::AsUnprivileged(dir_.path(), [&] {
    auto context = Open();
    pn::ExitTrap trap;
    ::testing::internal::CaptureStderr();
    try {
      context->Locale();
      ADD_FAILURE() << "no exit";
    } catch (const pn::ExitCalled& e) {
      EXPECT_EQ(e.status, 2);
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 is a starts-with check: stderr must begin with the open error for this
    // exact path.
    EXPECT_EQ(err.rfind("configuration error: open " + MainPath() + ": ", 0), 0u) << err;
  });
}

// Without an IAM endpoint, the refresh fails with a message and the main file stays byte-for-byte
// unchanged. The UAA refresh fails the same way when no CF API endpoint is configured.
TEST_F(ContextTest, RefreshWithoutEndpointSendsAndStoresNothing) {
  const std::string before = R"({"IAMRefreshToken": "r", "IAMToken": "Bearer old"})";
  WriteMain(before);
  auto context = Open();
  auto refreshed = context->RefreshIAMToken();
  ASSERT_FALSE(refreshed);
  EXPECT_THAT(refreshed, FailsWith("IAM endpoint is not set"));
  EXPECT_EQ(Main(), before);

  auto cf = context->CF().RefreshUAAToken();
  ASSERT_FALSE(cf);
  EXPECT_THAT(cf, FailsWith("CloudFoundry API endpoint is not set"));
}

// Token renewal against the platform stand-in's token service.
class RenewalTest : public ContextTest {
 protected:
  // One sandbox serves the whole suite. It is seeded with one user who has a usable refresh token
  // ("seeded-refresh") and an expired one ("old-refresh"). The raw pointer is deleted in
  // TearDownTestSuite.
  static void SetUpTestSuite() {
    sandbox_ = new pn::testing::Sandbox(pn::testing::SandboxOptions{.seed_json = R"({
      "accounts": [{"guid": "acc-1", "name": "A", "owner": "o@example.com", "ims": "1"}],
      "users": [{"apikey": "user-key", "email": "dev@example.com", "name": "Dev", "iam_id": "OrbitID-1",
                 "account": "acc-1"}],
      "refresh_tokens": [{"token": "seeded-refresh", "apikey": "user-key"},
                         {"token": "old-refresh", "apikey": "user-key", "expired": true}]})"});
  }
  static void TearDownTestSuite() { delete sandbox_; }
  // Copies the sandbox's environment into env_, then clears IAM_ENDPOINT. Renewal therefore goes
  // to the IAMEndpoint stored in the host file unless a test sets the variable itself.
  void SetUp() override {
    for (const auto& [name, value] : sandbox_->Env()) env_.Set(name, value);
    env_.Set("IAM_ENDPOINT", std::nullopt);
  }
  // Clears any canned replies so they cannot reach the next test on the shared sandbox.
  void TearDown() override { sandbox_->SetFaults("[]"); }

  // Keys are written out of order, plus an unknown ZUnknown member with a 20-digit integer beyond
  // the int64 range and an unknown Account.Extra. This lets the tests check that a rewrite sorts
  // the keys, keeps unknown data and keeps those digits verbatim.
  std::string HostFile(const std::string& refresh_token, const std::string& iam_endpoint) {
    return R"({
  "IAMEndpoint": ")" +
           iam_endpoint + R"(",
  "APIEndpoint": "https://api.example",
  "IAMToken": "Bearer old-access",
  "IAMRefreshToken": ")" +
           refresh_token + R"(",
  "SDKVersion": "0.2.0",
  "ZUnknown": {"n": 12345678901234567890, "b": [true, null]},
  "Account": {"GUID": "acc-1", "Name": "A", "Extra": 1}
})";
  }

  static pn::testing::Sandbox* sandbox_;
};

pn::testing::Sandbox* RenewalTest::sandbox_ = nullptr;

// On success the stored IAMToken equals the returned "Bearer ..." value and the refresh token is
// replaced. The keys come back sorted, unknown members and the big integer survive, and the 0600
// mode is kept. UserEmail is then read from the new token's claims.
TEST_F(RenewalTest, SuccessStoresBothTokensByRawWrite) {
  WriteMain(HostFile("seeded-refresh", sandbox_->url()));
  chmod(MainPath().c_str(), 0600);
  auto context = Open();
  auto value = context->RefreshIAMToken();
  ASSERT_TRUE(value) << value.error().message();
  ASSERT_EQ(value->rfind("Bearer ", 0), 0u);

  auto doc = Doc(Main());
  EXPECT_EQ(doc.find("IAMToken")->text(), *value);
  EXPECT_NE(doc.find("IAMRefreshToken")->text(), "seeded-refresh");
  EXPECT_FALSE(doc.find("IAMRefreshToken")->text().empty());
  EXPECT_EQ(Keys(Main()), (std::vector<std::string>{"APIEndpoint", "Account", "IAMEndpoint", "IAMRefreshToken",
                                                    "IAMToken", "SDKVersion", "ZUnknown"}));
  EXPECT_NE(Main().find("12345678901234567890"), std::string::npos);
  EXPECT_EQ(doc.find("SDKVersion")->text(), "0.2.0");
  EXPECT_EQ(doc.find("Account")->find("Extra")->text(), "1");
  struct stat st;
  ASSERT_EQ(stat(MainPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // The new token carries the user's claims.
  EXPECT_EQ(context->UserEmail(), "dev@example.com");

  // The new refresh token works for the next renewal.
  auto next = Open()->RefreshIAMToken();
  // A second context reads the rewritten file, renews with the stored refresh token and gets a
  // different access token. This shows the stored refresh token was a working one.
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_NE(*next, *value);
}

// The stored IAMEndpoint is not the sandbox, so a successful refresh shows the request went to
// IAM_ENDPOINT. The stored endpoint remains as it was written.
TEST_F(RenewalTest, EnvironmentEndpointWins) {
  WriteMain(HostFile("seeded-refresh", "https://127.0.0.1:1"));
  env_.Set("IAM_ENDPOINT", sandbox_->url());
  auto context = Open();
  ASSERT_TRUE(context->RefreshIAMToken());
  EXPECT_EQ(Doc(Main()).find("IAMEndpoint")->text(), "https://127.0.0.1:1");
}

// An expired refresh token yields a tokens::RefreshTokenExpiryError, and the file stays
// byte-for-byte as it was.
TEST_F(RenewalTest, ExpiredRefreshTokenLeavesTheFileUntouched) {
  const std::string before = HostFile("old-refresh", sandbox_->url());
  WriteMain(before);
  auto context = Open();
  auto refreshed = context->RefreshIAMToken();
  ASSERT_FALSE(refreshed);
  EXPECT_NE(refreshed.error().As<tokens::RefreshTokenExpiryError>(), nullptr) << refreshed.error().message();
  EXPECT_EQ(Main(), before);
}

// A 200 reply without refresh_token still stores "<token_type> <access_token>" and keeps the old
// refresh token. A reply without access_token then fails and leaves the previously stored "Bearer
// a1" in place.
TEST_F(RenewalTest, ReplyWithoutRefreshTokenKeepsTheStoredOne) {
  WriteMain(HostFile("seeded-refresh", sandbox_->url()));
  sandbox_->SetFaults(R"([{"path": "/identity/token", "status": 200,
                           "body": {"access_token": "a1", "token_type": "Bearer"}}])");
  auto value = Open()->RefreshIAMToken();
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, "Bearer a1");
  EXPECT_EQ(Doc(Main()).find("IAMRefreshToken")->text(), "seeded-refresh");

  sandbox_->SetFaults(R"([{"path": "/identity/token", "status": 200, "body": {"token_type": "Bearer"}}])");
  EXPECT_FALSE(Open()->RefreshIAMToken());
  EXPECT_EQ(Doc(Main()).find("IAMToken")->text(), "Bearer a1");
}

// UAA renewal writes only the CF file. AccessToken becomes "bearer ua", joining token_type and
// access_token with a space, and RefreshToken becomes "u-r2". Other keys are kept, and the main
// file is never created.
TEST_F(RenewalTest, UAARenewalStoresIntoTheCFFile) {
  WriteCF(R"({"ConfigVersion": 3, "Target": "https://cf", "APIVersion": "3",
             "AuthorizationEndpoint": ")" +
          sandbox_->url() + R"(/uaa", "RefreshToken": "u-r", "Other": "kept"})");
  sandbox_->SetFaults(R"([{"path": "/uaa/oauth/token", "status": 200,
                           "body": {"access_token": "ua", "token_type": "bearer", "refresh_token": "u-r2"}}])");
  auto value = Open()->CF().RefreshUAAToken();
  ASSERT_TRUE(value) << value.error().message();
  EXPECT_EQ(*value, "bearer ua");
  auto cf = Doc(ReadFile(dir_.File(".cf/config.json")));
  EXPECT_EQ(cf.find("AccessToken")->text(), "bearer ua");
  EXPECT_EQ(cf.find("RefreshToken")->text(), "u-r2");
  EXPECT_EQ(cf.find("Other")->text(), "kept");
  EXPECT_FALSE(fs::exists(MainPath()));  // the main file is not touched
}

}  // namespace
}  // namespace pn::shell
