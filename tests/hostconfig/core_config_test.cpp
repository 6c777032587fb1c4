/*
 * Tests the host configuration store from NewCoreConfig. It keeps a main file, config.json, in the
 * folder named by ORBIT_CONFIG_HOME and a second file, .cf/config.json, behind CFConfig(). Files
 * are read lazily on first use, created with defaults when missing, and rewritten by setters. Some
 * writes patch the file as read, keeping unknown keys, while full writes drop unknown keys, emit
 * every known key and stamp SDKVersion. Read and write failures go to the handler passed in, and
 * values set stay in memory. A damaged main file is copied aside and reported through WarnUser.
 */
#include "hostconfig/core_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/base64.h"
#include "base/json/parse.h"
#include "hostconfig/paths.h"
#include "hostconfig/token_claims.h"
#include "hostconfig/unprivileged.h"
#include "testing/process.h"
#include "testing/scoped_env.h"

namespace pn::hostconfig {
namespace {

using pn::testing::ReadFile;
using pn::testing::ScopedEnv;
using pn::testing::TempDir;
using pn::testing::WriteFile;
namespace fs = std::filesystem;

// The token is three dot-separated parts whose middle is the payload encoded with base64::kRawUrl.
// The outer parts are fixed, so only the payload claims vary between cases.
std::string Token(const std::string& payload) {
  return "eyJhbGciOiJub25lIn0." + base64::Encode(payload, base64::kRawUrl) + ".c2ln";
}

// Returns the top-level keys in file order so tests can compare key order as written; a file that
// fails to parse gives an empty list and fails the current test.
std::vector<std::string> Keys(const std::string& file_text) {
  auto doc = json::Parse(file_text);
  EXPECT_TRUE(doc && doc->is_object()) << file_text;
  std::vector<std::string> keys;
  if (doc)
    for (const auto& m : doc->members()) keys.push_back(m.key);
  return keys;
}

json::Value Doc(const std::string& file_text) {
  auto doc = json::Parse(file_text);
  EXPECT_TRUE(doc) << file_text;
  return doc ? *doc : json::Value();
}

// Each test gets a fresh temporary folder, with ORBIT_CONFIG_HOME pointed at it for the test's
// lifetime, and collects the handler's error messages.
class CoreConfigTest : public ::testing::Test {
 protected:
  // dir_ is declared before env_, so it is built first and its path is ready for env_; on teardown
  // the variable is restored before the folder goes.
  CoreConfigTest() : env_{{"ORBIT_CONFIG_HOME", dir_.path()}} {}

  // Each call builds a separate store that reads the files again on first use, which the reopen
  // tests rely on.
  std::unique_ptr<ReadWriter> Open() {
    return NewCoreConfig([this](const Error& err) { errors_.push_back(err.message()); });
  }
  std::string Main() const { return ReadFile(dir_.File("config.json")); }
  std::string CF() const { return ReadFile(dir_.File(".cf/config.json")); }
  void WriteMain(const std::string& text) { WriteFile(dir_.File("config.json"), text); }
  void WriteCF(const std::string& text) {
    fs::create_directories(dir_.File(".cf"));
    WriteFile(dir_.File(".cf/config.json"), text);
  }

  TempDir dir_;
  ScopedEnv env_;
  std::vector<std::string> errors_;
};

// Every known key, in the order a default or fully rewritten main file lists them; comparing
// Keys(Main()) with it tells a full write from a patch.
const std::vector<std::string> kMainKeys = {"APIEndpoint",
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
                                            "UpdateNotificationInterval"};

TEST_F(CoreConfigTest, NothingIsReadBeforeFirstUse) {
  auto config = Open();
  EXPECT_FALSE(fs::exists(dir_.File("config.json")));
  EXPECT_FALSE(fs::exists(dir_.File(".cf")));
}

TEST_F(CoreConfigTest, FreshDirectoryGetsDefaultMainFileOnly) {
  // Removing the folder first shows the first read recreates it (mode 0700) and writes the main
  // file (mode 0600). The CF file is not created because nothing asked for it.
  fs::remove(dir_.path());
  auto config = Open();
  EXPECT_EQ(config->APIEndpoint(), "");
  EXPECT_EQ(Keys(Main()), kMainKeys);
  auto doc = Doc(Main());
  EXPECT_TRUE(doc.find("PluginRepos")->is_null());
  // An unset LoginAt is written as the zero time rather than left out.
  EXPECT_EQ(doc.find("LoginAt")->text(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(doc.find("SDKVersion")->text(), "");
  EXPECT_EQ(doc.find("Account")->members().size(), 3u);
  EXPECT_FALSE(fs::exists(dir_.File(".cf/config.json")));
  struct stat st;
  ASSERT_EQ(stat(dir_.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
  ASSERT_EQ(stat(dir_.File("config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_TRUE(errors_.empty());
}

// The seed holds an unknown nested member with numbers whose exact text must survive, a time with
// a fraction ending in zero, and a lowercase 'regionid'; the tests check what survives each kind
// of write.
const char* kMainWithUnknownKey = R"({
  "Region": "us-south",
  "APIEndpoint": "https://api.example",
  "IAMToken": "Bearer old",
  "SDKVersion": "0.1.0",
  "Future": {"z": 1, "a": [9007199254740993, 1.50, "x"]},
  "LoginAt": "2024-05-01T10:00:00.120+02:00",
  "regionid": "r-1"
})";

TEST_F(CoreConfigTest, RawWriteKeepsUnknownKeysAndSortsThem) {
  WriteMain(kMainWithUnknownKey);
  auto config = Open();
  config->SetIAMToken("Bearer new");
  // A patch write changes only IAMToken and keeps 'Future' and 'regionid' as read, with numbers in
  // their source text. Members at every level come out sorted byte-wise, with two-space
  // indentation.
  EXPECT_EQ(Main(), R"({
  "APIEndpoint": "https://api.example",
  "Future": {
    "a": [
      9007199254740993,
      1.50,
      "x"
    ],
    "z": 1
  },
  "IAMToken": "Bearer new",
  "LoginAt": "2024-05-01T10:00:00.120+02:00",
  "Region": "us-south",
  "SDKVersion": "0.1.0",
  "regionid": "r-1"
})");
  EXPECT_EQ(config->IAMToken(), "Bearer new");
  EXPECT_FALSE(fs::exists(dir_.File(".cf/config.json")));  // the CF file is never read
}

TEST_F(CoreConfigTest, FullWriteDropsUnknownKeysAndStampsVersion) {
  WriteMain(kMainWithUnknownKey);
  WriteCF(R"({"ConfigVersion": 3, "Target": "https://cf.example", "Unknown": true})");
  auto config = Open();
  EXPECT_EQ(config->CurrentRegion(), (Region{"r-1", "us-south"}));  // key matched without regard to case
  // SetTrace rewrites both files in full. The main file loses 'Future', gains every known key and
  // the current SDKVersion, and the CF file keeps only known keys.
  config->SetTrace("true");
  EXPECT_EQ(Keys(Main()), kMainKeys);
  auto doc = Doc(Main());
  EXPECT_EQ(doc.find("SDKVersion")->text(), "0.3.0");
  EXPECT_EQ(doc.find("Trace")->text(), "true");
  EXPECT_EQ(doc.find("RegionID")->text(), "r-1");
  // Re-serializing the time drops the trailing zero of the fraction.
  EXPECT_EQ(doc.find("LoginAt")->text(), "2024-05-01T10:00:00.12+02:00");
  auto cf = Doc(CF());
  EXPECT_EQ(cf.find("Trace")->text(), "true");
  EXPECT_EQ(cf.find("Target")->text(), "https://cf.example");
  EXPECT_EQ(cf.find("Unknown"), nullptr);
  // ConfigVersion is written as the first key of the CF file.
  EXPECT_EQ(Keys(CF()).front(), "ConfigVersion");

  // A later raw write mirrors the full write, not the file first read.
  config->SetIAMRefreshToken("r2");
  EXPECT_EQ(Doc(Main()).find("Future"), nullptr);
  EXPECT_EQ(Doc(Main()).find("SDKVersion")->text(), "0.3.0");
}

// A CF file of another ConfigVersion reads as empty and stays untouched until the next write
// replaces it with a version 3 file.
TEST_F(CoreConfigTest, CFFileOfAnotherVersionReadsAsEmpty) {
  const std::string v2 = R"({"ConfigVersion": 2, "Target": "https://cf.example", "UAAOAuthClient": "x"})";
  WriteCF(v2);
  auto config = Open();
  auto& cf = config->CFConfig();
  EXPECT_EQ(cf.APIEndpoint(), "");
  EXPECT_FALSE(cf.HasAPIEndpoint());
  // Reading alone does not rewrite the file.
  EXPECT_EQ(CF(), v2);
  cf.SetAPIVersion("3.0");
  auto doc = Doc(CF());
  EXPECT_EQ(doc.find("ConfigVersion")->text(), "3");
  EXPECT_EQ(doc.find("Target")->text(), "");
  EXPECT_EQ(doc.find("UAAOAuthClient")->text(), "");  // even the default is gone
}

// A CF file created from scratch gets a one-entry plugin repository list and 'cf' as
// UAAOAuthClient. A version 3 file that lacks PluginRepos is written back with null instead.
TEST_F(CoreConfigTest, NewCFFileGetsCommunityRepository) {
  {
    auto config = Open();
    EXPECT_EQ(config->CFConfig().APIVersion(), "");
    auto cf = Doc(CF());
    auto repos = cf.find("PluginRepos");
    ASSERT_TRUE(repos && repos->is_array());
    ASSERT_EQ(repos->items().size(), 1u);
    EXPECT_EQ(repos->items()[0].find("Name")->text(), "CF-Community");
    EXPECT_EQ(Doc(CF()).find("UAAOAuthClient")->text(), "cf");
  }
  WriteCF(R"({"ConfigVersion": 3})");
  auto config = Open();
  config->CFConfig().SetAPIVersion("3");
  EXPECT_TRUE(Doc(CF()).find("PluginRepos")->is_null());
}

// A patch write to a CF file that did not exist must still produce a file a new store reads back.
TEST_F(CoreConfigTest, RawWriteOfNewCFFileKeepsItReadable) {
  auto config = Open();
  config->CFConfig().SetUAAToken("bearer uaa");
  auto reopened = Open();
  EXPECT_EQ(reopened->CFConfig().UAAToken(), "bearer uaa");
  EXPECT_TRUE(reopened->CFConfig().IsLoggedIn());
}

TEST_F(CoreConfigTest, DerivedFlags) {
  WriteMain(R"({"Account": {"GUID": "a1", "Name": ""}, "ResourceGroup": {"GUID": "g1", "Name": ""},
               "KOLTTargeted": true, "SDKVersion": "0.3.0"})");
  WriteCF(R"({"ConfigVersion": 3, "Target": "https://cf", "AccessToken": "bearer x"})");
  auto config = Open();
  // An account counts as targeted by its GUID alone, but a resource group with a GUID and an empty
  // Name does not, until SetResourceGroup gives it a name.
  EXPECT_TRUE(config->HasTargetedAccount());
  EXPECT_FALSE(config->HasTargetedResourceGroup());
  EXPECT_TRUE(config->IsLoggedIn());        // through the CF file
  EXPECT_FALSE(config->HasTargetedKOLT());  // no CF API version
  EXPECT_FALSE(config->HasTargetedCF());
  config->CFConfig().SetAPIVersion("3");
  EXPECT_TRUE(config->HasTargetedKOLT());
  EXPECT_FALSE(config->HasTargetedPublicCF());
  config->SetResourceGroup({"g1", "default", "", true, ""});
  EXPECT_TRUE(config->HasTargetedResourceGroup());
  // The first field of Region is the ID and the second the name, as the file checks below show.
  config->SetRegion({"id-9", "eu-de"});
  auto doc = Doc(Main());
  EXPECT_EQ(doc.find("Region")->text(), "eu-de");
  EXPECT_EQ(doc.find("RegionID")->text(), "id-9");
}

TEST_F(CoreConfigTest, PluginRepos) {
  auto config = Open();
  // Before any repository is set the list is absent, not empty.
  EXPECT_FALSE(config->PluginRepos().has_value());
  config->SetPluginRepo({"CF-Community", "https://one"});
  config->SetPluginRepo({"Other", "https://two"});
  config->SetPluginRepo({"cf-community", "https://three"});
  auto found = config->PluginRepo("cf-COMMUNITY");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->URL, "https://one");
  EXPECT_FALSE(config->PluginRepo("none"));
  config->UnsetPluginRepo("CF-COMMUNITY");
  EXPECT_EQ(config->PluginRepos(), (PluginRepoList{{{"Other", "https://two"}, {"cf-community", "https://three"}}}));

  // Removing an unknown name still rewrites the file and stamps it.
  WriteMain(R"({"SDKVersion": "0.0.1"})");
  auto other = Open();
  other->UnsetPluginRepo("unknown");
  EXPECT_EQ(Doc(Main()).find("SDKVersion")->text(), "0.3.0");
}

TEST_F(CoreConfigTest, ValuesRoundTripThroughTheFile) {
  Time login = *ParseRFC3339("2023-12-31T23:59:59.000000001-05:30");
  {
    // The store is destroyed at the end of the block, so the checks below see only what reached
    // the file.
    auto config = Open();
    config->SetLoginAt(login);
    // Durations are stored as integer nanoseconds: 24 h is 86,400 s × 10^9 = 86400000000000.
    config->SetUpdateCheckInterval(std::chrono::hours(24));
    config->SetHTTPTimeout(-30);
    config->SetAccount({"g", "n", "o"});
    config->SetColorEnabled("<&>");
  }
  EXPECT_NE(Main().find("\"LoginAt\": \"2023-12-31T23:59:59.000000001-05:30\""), std::string::npos);
  EXPECT_NE(Main().find("\"UpdateCheckInterval\": 86400000000000"), std::string::npos);
  EXPECT_NE(Main().find("\\u003c\\u0026\\u003e"), std::string::npos);
  auto config = Open();
  EXPECT_EQ(config->LoginAt(), login);
  EXPECT_EQ(config->UpdateCheckInterval(), std::chrono::hours(24));
  EXPECT_EQ(config->HTTPTimeout(), -30);
  EXPECT_EQ(config->CurrentAccount(), (Account{"g", "n", "o"}));
  EXPECT_EQ(config->ColorEnabled(), "<&>");
}

TEST_F(CoreConfigTest, FileOfWrongShapeIsRepairedWithWhatCouldBeRead) {
  // Members of the wrong type are reset to defaults on rewrite: HTTPTimeout 1.5 becomes 0. Members
  // that match, such as APIEndpoint, are kept, and no error is reported. A top-level array is
  // replaced by a full default file.
  WriteMain(R"({"APIEndpoint": "https://api", "HTTPTimeout": 1.5, "Trace": true})");
  auto config = Open();
  EXPECT_EQ(config->APIEndpoint(), "https://api");
  EXPECT_EQ(Doc(Main()).find("APIEndpoint")->text(), "https://api");
  EXPECT_EQ(Doc(Main()).find("HTTPTimeout")->text(), "0");
  EXPECT_TRUE(errors_.empty());

  WriteMain("[1, 2]");
  EXPECT_EQ(Open()->Trace(), "");
  EXPECT_EQ(Keys(Main()), kMainKeys);
}

// Every way a main file can be damaged: it is kept beside the repaired one,
// with its mode, and a warning names the copy.
TEST_F(CoreConfigTest, DamagedMainFileIsKeptBesideTheRepairedOne) {
  // An object missing its closing brace, which the cases below cut or extend.
  const std::string session = R"({"IAMRefreshToken": "keep-me", "APIEndpoint": "https://api")";
  struct Case {
    std::string name, content, refresh_token_after;
  };
  // Only the last case, valid JSON with members of the wrong type, keeps the refresh token; every
  // other case loses it.
  const Case cases[] = {
      {"truncated", session.substr(0, 30), ""},
      {"text", "IAMRefreshToken = keep-me\n", ""},
      {"binary", std::string("\x00\x01\xff\xfe{", 5), ""},
      {"list", R"([{"IAMRefreshToken": "keep-me"}])", ""},
      {"byte order mark", "\xef\xbb\xbf" + session + "}", ""},
      {"trailing bytes", session + "} x", ""},
      {"wrong member types", session + R"(, "Account": "x", "LoginAt": 5})", "keep-me"},
  };
  // WarnUser is a global hook, swapped for a collector during the loop and restored after it.
  decltype(WarnUser) saved = WarnUser;
  std::vector<std::string> warnings;
  WarnUser = [&](const std::string& line) { warnings.push_back(line); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScopedEnv env{{"ORBIT_CONFIG_HOME", dir.path()}};
    WriteFile(dir.File("config.json"), c.content);
    // A non-default mode lets the test check that the copy keeps the original's mode.
    chmod(dir.File("config.json").c_str(), 0640);
    warnings.clear();
    // The handler fails the test if called, because damage must be reported through WarnUser only.
    auto config = NewCoreConfig([&](const Error& err) { ADD_FAILURE() << err.message(); });
    EXPECT_EQ(config->IAMRefreshToken(), c.refresh_token_after);
    EXPECT_EQ(Keys(ReadFile(dir.File("config.json"))), kMainKeys);
    std::vector<std::string> copies;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("config.json.damaged-", 0) == 0) copies.push_back(e.path().string());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFile(copies[0]), c.content);
    struct stat st;
    ASSERT_EQ(stat(copies[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(copies[0]), std::string::npos) << warnings[0];
  }
  WarnUser = saved;
}

TEST_F(CoreConfigTest, UnsetAPIAndClearSession) {
  WriteMain(R"({"APIEndpoint": "a", "Region": "r", "IAMToken": "t", "KOLTTargeted": true, "KOLTEnvID": "k",
               "Account": {"GUID": "g"}, "Locale": "de_DE"})");
  WriteCF(R"({"ConfigVersion": 3, "Target": "t", "APIVersion": "v", "AccessToken": "x",
             "SpaceFields": {"GUID": "s", "Name": "n"}})");
  auto config = Open();
  // UnsetAPI clears the endpoint and KOLT fields and the CF endpoint, but leaves Locale and the
  // session, so the store still counts as logged in.
  config->UnsetAPI();
  EXPECT_EQ(config->APIEndpoint(), "");
  EXPECT_EQ(config->KOLTEnvID(), "");
  EXPECT_EQ(config->Locale(), "de_DE");
  EXPECT_EQ(config->CFConfig().APIEndpoint(), "");
  EXPECT_TRUE(config->IsLoggedIn());
  // ClearSession removes the login, the targeted account and the CF space, and writes the emptied
  // token to the CF file.
  config->ClearSession();
  EXPECT_FALSE(config->IsLoggedIn());
  EXPECT_FALSE(config->HasTargetedAccount());
  EXPECT_FALSE(config->CFConfig().HasTargetedSpace());
  EXPECT_EQ(Doc(CF()).find("AccessToken")->text(), "");
}

TEST_F(CoreConfigTest, ReadOnlyFileReportsEveryFailedWrite) {
  WriteMain(R"({"Trace": "old"})");
  // The file is made read-only and the block runs unprivileged, so each write to it fails and
  // reports one error. The value stays in memory, and the new CF file is still written.
  chmod(dir_.File("config.json").c_str(), 0400);
  pn::testing::AsUnprivileged(dir_.path(), [&] {
    auto config = Open();
    config->SetTrace("new");  // main fails, CF (new file) succeeds
    config->SetIAMToken("Bearer x");
    ASSERT_EQ(errors_.size(), 2u);
    EXPECT_NE(errors_[0].find("config.json"), std::string::npos);
    EXPECT_EQ(config->Trace(), "new");  // kept in memory
    EXPECT_TRUE(fs::exists(dir_.File(".cf/config.json")));
  });
  EXPECT_EQ(Doc(Main()).find("Trace")->text(), "old");
}

TEST_F(CoreConfigTest, UnreadableFileGoesToHandlerOnce) {
  WriteMain(R"({"Trace": "secret"})");
  // Mode 0200 is write-only, so the unprivileged read fails. It is reported once, later getters
  // return defaults with no second report, and the file is left unchanged.
  chmod(dir_.File("config.json").c_str(), 0200);
  pn::testing::AsUnprivileged(dir_.path(), [&] {
    auto config = Open();
    EXPECT_EQ(config->Trace(), "");
    EXPECT_EQ(config->Locale(), "");
    ASSERT_EQ(errors_.size(), 1u);
  });
  EXPECT_EQ(Main(), R"({"Trace": "secret"})");
}

TEST_F(CoreConfigTest, ClaimDerivedOperations) {
  const std::string user = Token(R"({"email":"a@b.c","sub":"s1","iam_id":"IBMid-1","account":{"ims":"77"}})");
  const std::string service = Token(R"({"sub":"ServiceId-1","sub_type":"ServiceId"})");
  struct Case {
    std::string iam_token, cf_token;
    std::string email, display, iam_id, ims;
    bool service_id;
  };
  // Tokens work with or without a 'Bearer ' prefix, and the display text is the email, or the sub
  // for a service ID. sub_type must be exactly 'ServiceId', so the lowercase case is not a service
  // ID. An IAM token that is not three parts falls back to the CF token for the email but not for
  // the display text.
  const Case cases[] = {
      {"Bearer " + user, "", "a@b.c", "a@b.c", "IBMid-1", "77", false},
      {service, "", "", "ServiceId-1", "", "", true},
      {Token(R"({"sub_type":"serviceid"})"), "", "", "", "", "", false},
      {"opaque-token", Token(R"({"email":"cf@x"})"), "cf@x", "", "", "", false},
      {"", "", "", "", "", "", false},
  };
  for (const auto& c : cases) {
    auto config = Open();
    config->SetIAMToken(c.iam_token);
    config->CFConfig().SetUAAToken(c.cf_token);
    EXPECT_EQ(config->UserEmail(), c.email) << c.iam_token;
    EXPECT_EQ(config->UserDisplayText(), c.display) << c.iam_token;
    EXPECT_EQ(config->IAMID(), c.iam_id) << c.iam_token;
    EXPECT_EQ(config->IMSAccountID(), c.ims) << c.iam_token;
    EXPECT_EQ(config->IsLoggedInWithServiceID(), c.service_id) << c.iam_token;
  }
}

// Counts the loads and saves that reach the file.
class CountingPersistor : public DiskPersistor {
 public:
  using DiskPersistor::DiskPersistor;
  Status Load(DataInterface& data) override {
    ++loads;
    return DiskPersistor::Load(data);
  }
  Status Save(const DataInterface& data) override {
    ++saves;
    return DiskPersistor::Save(data);
  }
  // Atomic because the concurrency test loads and saves from several threads.
  std::atomic<int> loads{0}, saves{0};
};

TEST_F(CoreConfigTest, ConcurrentFirstUseLoadsOnce) {
  WriteMain(R"({"APIEndpoint": "https://api", "IAMToken": "Bearer t"})");
  auto zv = std::make_shared<CountingPersistor>(dir_.File("config.json"));
  auto cf = std::make_shared<CountingPersistor>(dir_.File(".cf/config.json"));
  // The persistors are passed with the CF one first, then the main one.
  auto config = NewCoreConfigFromPersistor(cf, zv, [this](const Error& e) { errors_.push_back(e.message()); });
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  // Eight threads read the endpoint, and thread 0 also sets a token 20 times. The counts show one
  // load despite concurrent first use, one save per setter (20) and no CF load; the file ends with
  // round 19's token.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        if (config->APIEndpoint() != "https://api") ++wrong;
        if (i == 0) config->SetIAMToken("Bearer " + std::to_string(round));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(zv->loads, 1);
  EXPECT_EQ(zv->saves, 20);
  EXPECT_EQ(cf->loads, 0);  // the CF file is never needed here
  EXPECT_EQ(Doc(Main()).find("IAMToken")->text(), "Bearer 19");
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace pn::hostconfig
