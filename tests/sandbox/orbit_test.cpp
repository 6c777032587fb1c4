// The host tool: login writes the host's configuration file in its own form
// and keeps what it does not know; `orbit pn` hands the words, streams and
// exit status through; `orbit plugin metadata` checks the hand-shake.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "base/json/parse.h"
#include "https.h"
#include "seed.h"
#include "testing/process.h"

namespace pn::sandbox_test {
namespace {

using testing::ReadFile;
using testing::RunOptions;
using testing::TempDir;
using testing::ToolPath;
using testing::WriteFile;

// Entries set to std::nullopt unset that variable for the child process.
RunOptions WithEnv(std::map<std::string, std::optional<std::string>> env) {
  RunOptions options;
  options.env = std::move(env);
  return options;
}

// One sandbox, seeded with kSeed, is shared by the whole suite. It is created once in
// SetUpTestSuite and deleted in TearDownTestSuite, and each test uses its own temporary home so
// tests do not see each other's files.
class OrbitLoginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sb_ = new testing::Sandbox({.seed_json = kSeed}); }
  static void TearDownTestSuite() { delete sb_; }

  // The sandbox endpoint and CA are always given. ORBIT_CONFIG_HOME and ORBIT_API_KEY are cleared,
  // so ORBIT_HOME alone decides where the file goes and the key comes only from `extra`.
  testing::RunResult Login(const std::vector<std::string>& extra, const std::string& home) {
    std::vector<std::string> args{"login", "--endpoint", sb_->url()};
    args.insert(args.end(), extra.begin(), extra.end());
    return pn::testing::Run(ToolPath("orbit"), args,
                            WithEnv({{"SSL_CERT_FILE", sb_->ca_file()},
                                     {"ORBIT_HOME", home},
                                     {"ORBIT_CONFIG_HOME", std::nullopt},
                                     {"ORBIT_API_KEY", std::nullopt}}));
  }
  static testing::Sandbox* sb_;
};
testing::Sandbox* OrbitLoginTest::sb_ = nullptr;

// Member keys in document order, which the key-order check below relies on.
std::vector<std::string> Keys(const json::Value& doc) {
  std::vector<std::string> out;
  for (const auto& m : doc.members()) out.push_back(m.key);
  return out;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(OrbitLoginTest, WritesTheSessionInTheHostForm) {
  TempDir home;
  auto r = Login({"--apikey", "user-a", "--region", "eu-gb"}, home.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // No ".orbit" in the home: the host's rule picks ".zorvan".
  std::string dir = home.File(".zorvan");
  std::string file = dir + "/config.json";
  auto doc = json::Parse(ReadFile(file));
  ASSERT_TRUE(doc) << ReadFile(file);
  // The exact key order is checked, not just the key set.
  EXPECT_EQ(Keys(*doc), (std::vector<std::string>{"APIEndpoint",
                                                  "ConsoleEndpoint",
                                                  "CloudType",
                                                  "CloudName",
                                                  "Region",
                                                  "RegionID",
                                                  "IAMEndpoint",
                                                  "IAMToken",
                                                  "IAMRefreshToken",
                                                  "Account",
                                                  "ResourceGroup",
                                                  "LoginAt",
                                                  "KOLTTargeted",
                                                  "KOLTEnvID",
                                                  "PluginRepos",
                                                  "SSLDisabled",
                                                  "Locale",
                                                  "Trace",
                                                  "ColorEnabled",
                                                  "HTTPTimeout",
                                                  "CLIInfoEndpoint",
                                                  "CheckCLIVersionDisabled",
                                                  "UsageStatsDisabled",
                                                  "SDKVersion",
                                                  "UpdateCheckInterval",
                                                  "UpdateRetryCheckInterval",
                                                  "UpdateNotificationInterval"}));
  EXPECT_EQ(TextAt(*doc, "SDKVersion"), "0.3.0");
  EXPECT_EQ(TextAt(*doc, "APIEndpoint"), sb_->url());
  EXPECT_EQ(TextAt(*doc, "IAMEndpoint"), sb_->url());
  EXPECT_EQ(TextAt(*doc, "Region"), "eu-gb");
  // The stored token keeps its "Bearer " scheme prefix.
  EXPECT_TRUE(TextAt(*doc, "IAMToken").starts_with("Bearer ey"));
  EXPECT_FALSE(TextAt(*doc, "IAMRefreshToken").empty());
  // user-a maps to account acc-a and resource group rg-a through the seed.
  EXPECT_EQ(TextAt(*doc->find("Account"), "GUID"), "acc-a");
  EXPECT_EQ(TextAt(*doc->find("ResourceGroup"), "GUID"), "rg-a");
  EXPECT_EQ(TextAt(*doc->find("ResourceGroup"), "Name"), "Default");
  EXPECT_TRUE(doc->find("PluginRepos")->is_null());
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(dir), 0700u);
  // A key with an empty value appears on its own line with a two-blank indent, which checks the
  // file's layout.
  EXPECT_NE(ReadFile(file).find("\n  \"ConsoleEndpoint\": \"\",\n"), std::string::npos);  // two-blank indent
}

// The existing ".orbit" directory is used. "Custom" is unknown, so it is kept after the known
// keys. 12345678901234567890 is above the int64 maximum of 9223372036854775807 and above 2^53, so
// it survives only if kept as written.
TEST_F(OrbitLoginTest, SecondLoginKeepsUnknownKeysAndStoredPreferences) {
  TempDir home;
  ASSERT_EQ(mkdir(home.File(".orbit").c_str(), 0700), 0);
  std::string file = home.File(".orbit/config.json");
  WriteFile(file, R"({"Locale":"de_DE","trace":"true","Custom":{"n":12345678901234567890},"IAMToken":"old"})");
  ASSERT_EQ(Login({"--apikey", "user-a", "--resource-group", "other"}, home.path()).status, 0);
  std::string first_token;
  // Round 0 checks the first login and then logs in again without --resource-group. Round 1 checks
  // that the preferences survive and the token changed again. At round 0 first_token is empty, so
  // that inequality only excludes an empty token.
  for (int round = 0; round < 2; ++round) {
    auto doc = json::Parse(ReadFile(file));
    ASSERT_TRUE(doc);
    EXPECT_EQ(TextAt(*doc, "Locale"), "de_DE");
    EXPECT_EQ(TextAt(*doc, "Trace"), "true");  // a key in another letter case is the same key
    EXPECT_EQ(doc->find("trace"), nullptr);
    EXPECT_EQ(Keys(*doc).back(), "Custom");
    EXPECT_EQ(doc->find("Custom")->find("n")->text(), "12345678901234567890");
    EXPECT_NE(TextAt(*doc, "IAMToken"), "old");
    EXPECT_NE(TextAt(*doc, "IAMToken"), first_token);
    first_token = TextAt(*doc, "IAMToken");
    if (round == 0) {
      EXPECT_EQ(TextAt(*doc->find("ResourceGroup"), "Name"), "other");
      ASSERT_EQ(Login({"--apikey", "user-a"}, home.path()).status, 0);
    }
  }
}

// A wrong key, a corrupt file and an untrusted server must each leave the file byte for byte
// unchanged.
TEST_F(OrbitLoginTest, FailuresLeaveTheFileAloneAndNeverShowTheKey) {
  TempDir home;
  ASSERT_EQ(mkdir(home.File(".orbit").c_str(), 0700), 0);
  std::string file = home.File(".orbit/config.json");
  WriteFile(file, R"({"Locale":"fr_FR"})");
  auto bad_key = Login({"--apikey", "secret-wrong-key"}, home.path());
  EXPECT_EQ(bad_key.status, 1);
  EXPECT_NE(bad_key.err.find("FAILED"), std::string::npos);
  EXPECT_EQ((bad_key.out + bad_key.err).find("secret-wrong-key"), std::string::npos);
  EXPECT_EQ(ReadFile(file), R"({"Locale":"fr_FR"})");

  WriteFile(file, "{not json");
  auto corrupt = Login({"--apikey", "user-a"}, home.path());
  EXPECT_EQ(corrupt.status, 1);
  EXPECT_EQ(ReadFile(file), "{not json");

  auto no_key = Login({}, home.path());
  // A missing key is a usage error with status 2, unlike the status 1 of a failed login.
  EXPECT_EQ(no_key.status, 2);

  // The sandbox's certificate is trusted only through SSL_CERT_FILE: without
  // it the login must fail rather than send the key to an unverified server.
  WriteFile(file, R"({"Locale":"fr_FR"})");
  auto untrusted = pn::testing::Run(ToolPath("orbit"), {"login", "--endpoint", sb_->url(), "--apikey", "user-a"},
                                    WithEnv({{"SSL_CERT_FILE", std::nullopt}, {"ORBIT_HOME", home.path()}}));
  EXPECT_EQ(untrusted.status, 1);
  EXPECT_EQ(ReadFile(file), R"({"Locale":"fr_FR"})");
}

// Six concurrent logins alternate between user-b (even i) and user-a (odd i). Each has its own
// home, so any wrong account shows up as cross-talk.
TEST_F(OrbitLoginTest, SeveralProcessesAtOnce) {
  constexpr int kProcesses = 6;
  std::vector<std::unique_ptr<TempDir>> homes;
  std::vector<int> status(kProcesses, -1);
  std::vector<std::thread> threads;
  // All homes exist before any thread starts, so the vector never reallocates while threads read
  // it. Each thread writes only its own slot of `status`.
  for (int i = 0; i < kProcesses; ++i) homes.push_back(std::make_unique<TempDir>());
  for (int i = 0; i < kProcesses; ++i)
    threads.emplace_back([&, i] {
      status[i] = Login({"--apikey", i % 2 ? "user-a" : "user-b"}, homes[i]->path()).status;
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kProcesses; ++i) {
    EXPECT_EQ(status[i], 0);
    auto doc = json::Parse(ReadFile(homes[i]->File(".zorvan/config.json")));
    ASSERT_TRUE(doc);
    EXPECT_EQ(TextAt(*doc->find("Account"), "GUID"), i % 2 ? "acc-a" : "acc-b");
  }
}

TEST_F(OrbitLoginTest, KeyFromFileAndConfigHomeOverride) {
  TempDir home;
  // The trailing newline must not become part of the key, since the login is expected to resolve
  // to acc-b.
  WriteFile(home.File("key"), "user-b\n");
  auto r =
      pn::testing::Run(ToolPath("orbit"), {"login", "--endpoint", sb_->url(), "--apikey", "@" + home.File("key")},
                       WithEnv({{"SSL_CERT_FILE", sb_->ca_file()}, {"ORBIT_CONFIG_HOME", home.File("cfg/deeper")}}));
  ASSERT_EQ(r.status, 0) << r.err;
  auto doc = json::Parse(ReadFile(home.File("cfg/deeper/config.json")));
  ASSERT_TRUE(doc);
  EXPECT_EQ(TextAt(*doc->find("Account"), "GUID"), "acc-b");
}

// The plug-in receives each word unchanged, including one with blanks and quotes. It also receives
// stdin and the environment, and its stdout, stderr and exit status 3 come back through orbit.
TEST(OrbitPlugin, PnPassesWordsStreamsAndExitStatus) {
  TempDir dir;
  std::string plugin = dir.File("plugin");
  WriteFile(plugin,
            "#!/bin/sh\nif [ \"$1\" = SendMetadata ]; then printf '%s' \"$META\"; exit 0; fi\n"
            "printf '[%s]' \"$@\"; echo; cat; echo \"$ORBIT_TEST_VAR\" >&2; exit 3\n");
  chmod(plugin.c_str(), 0700);
  RunOptions options;
  options.env = {{"ORBIT_PLUGIN", plugin}, {"ORBIT_TEST_VAR", "from-env"}};
  options.input = "typed\n";
  auto r = pn::testing::Run(ToolPath("orbit"), {"pn", "message", "send", "--message", "{\"alert\": \"a b\"}"}, options);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "[message][send][--message][{\"alert\": \"a b\"}]\ntyped\n");
  EXPECT_EQ(r.err, "from-env\n");

  // `plugin metadata` prints the hand-shake answer followed by a newline and succeeds when the
  // namespace is pn. An answer naming another namespace exits 1.
  options.env["META"] = R"({"Name":"push-notifications","Namespaces":[{"Name":"pn"}]})";
  auto meta = pn::testing::Run(ToolPath("orbit"), {"plugin", "metadata"}, options);
  EXPECT_EQ(meta.status, 0) << meta.err;
  EXPECT_EQ(meta.out, *options.env["META"] + "\n");
  options.env["META"] = R"({"Name":"other","Namespaces":[{"Name":"xx"}]})";
  EXPECT_EQ(pn::testing::Run(ToolPath("orbit"), {"plugin", "metadata"}, options).status, 1);

  // A plug-in path that does not exist gives status 127 and a message saying the plug-in cannot
  // start.
  auto missing = pn::testing::Run(ToolPath("orbit"), {"pn", "init"}, WithEnv({{"ORBIT_PLUGIN", dir.File("nothing")}}));
  EXPECT_EQ(missing.status, 127);
  EXPECT_NE(missing.err.find("cannot start the plug-in"), std::string::npos);
}

}  // namespace
}  // namespace pn::sandbox_test
