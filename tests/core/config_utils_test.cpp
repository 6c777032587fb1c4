/*
 * Tests how service settings are found, parsed and turned into authenticators and service
 * configuration. Each fixture test runs in its own temporary working and home directory, with the
 * relevant variables cleared. Credentials come from one chosen file (the named file, then the
 * working directory, then home), then the environment, then VCAP_SERVICES. EnvGuard records each
 * variable's value before its first change and puts it back when the fixture ends.
 */
#include "core/config_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/base_service.h"
#include "core/iam_authenticator.h"
#include "testing/process.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::core {
namespace {

// Sets or unsets environment variables for one test and restores them.
class EnvGuard {
 public:
  // Puts back every variable touched through Set: a saved value is written back, and a name that
  // was unset before is unset again.
  ~EnvGuard() {
    for (auto& [name, old] : saved_) {
      if (old)
        ::setenv(name.c_str(), old->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first Set of a name records the old value, so a later Set cannot overwrite the
    // value from before the test.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }

 private:
  // Maps each changed variable name to its value before the test, or nullopt if it was unset then.
  std::map<std::string, std::optional<std::string>> saved_;
};

// Runs the test inside a fresh current and home directory, with no
// configuration in the environment.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored so TearDown can return to it; the test itself runs inside cwd_.
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::create_directory(cwd_.File("home"));
    std::filesystem::current_path(cwd_.path());
    // Clears every variable that could supply configuration, including the home-directory
    // variables UserHomeDir prefers over HOME.
    for (const char* name :
         {"HOMEDRIVE", "HOMEPATH", "USERPROFILE", "VCAP_SERVICES", kCredentialsFileEnv, "PUSH_SERVICE_URL",
          "PUSH_SERVICE_DISABLE_SSL", "PUSH_SERVICE_APIKEY", "PUSH_SERVICE_AUTH_TYPE"})
      env_.Set(name, std::nullopt);
    // HOME points at an empty folder, so the home credentials file exists only when a test writes
    // it.
    env_.Set("HOME", cwd_.File("home"));
  }
  // Restores the working directory before the fields are destroyed.
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  pn::testing::TempDir cwd_;
  EnvGuard env_;
  std::filesystem::path old_cwd_;
};

TEST(ParsePropertyStrings, LinesAndPrefixes) {
  // Only the well-formed upper-case lines count. Comments, lines without '=', the bare prefix with
  // an empty key and the lower-case line are dropped.
  const std::vector<std::string> lines = {
      "# PUSH_SERVICE_URL=commented",
      "PUSH_SERVICE_NOEQUALS",
      "PUSH_SERVICE_=bare prefix",
      "push_service_url=lower case",
      "  PUSH_SERVICE_URL = https://x  ",
      "PUSH_SERVICE_APIKEY = a=b",
      "PUSH_SERVICE_AUTH_TYPE=a=b",
      "PUSH_SERVICE_URL=https://later",
      "OTHER_URL=y",
  };
  auto p = ParsePropertyStrings("push_service", lines);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p,
            (Properties{{"URL ", "https://x"}, {"URL", "https://later"}, {"APIKEY ", "a=b"}, {"AUTH_TYPE", "a=b"}}));
  // The prefix is the service name upper-cased, with '-' turned into '_' and a trailing '_' added:
  // "my-service" matches "MY_SERVICE_".
  EXPECT_EQ(ParsePropertyStrings("my-service", {"MY_SERVICE_URL=u"}), (Properties{{"URL", "u"}}));
  // No matching line, or no lines at all, gives an empty result rather than an error.
  EXPECT_FALSE(ParsePropertyStrings("push_service", {"# only", "OTHER=1"}));
  EXPECT_FALSE(ParsePropertyStrings("push_service", {}));
}

TEST_F(ConfigTest, CredentialsFileChoiceAndPrecedence) {
  pn::testing::WriteFile(cwd_.File("home/tarvo-credentials.env"), "PUSH_SERVICE_URL=https://home\n");
  // With only the home file present, it is used.
  auto props = *GetServiceProperties("push_service");
  EXPECT_EQ(props, (Properties{{"URL", "https://home"}}));

  // A CRLF ending is stripped from the value. A named file that does not exist is skipped, and the
  // working-directory file then beats the home file.
  pn::testing::WriteFile(cwd_.File("tarvo-credentials.env"), "PUSH_SERVICE_URL=https://cwd\r\n");
  env_.Set(kCredentialsFileEnv, cwd_.File("missing.env"));  // a missing file passes to the next
  EXPECT_EQ(*GetServiceProperties("push_service"), (Properties{{"URL", "https://cwd"}}));

  pn::testing::WriteFile(cwd_.File("named.env"), "PUSH_SERVICE_URL=https://named");
  env_.Set(kCredentialsFileEnv, cwd_.File("named.env"));
  EXPECT_EQ(*GetServiceProperties("push_service"), (Properties{{"URL", "https://named"}}));

  // Sources are not merged: the file wins over the environment.
  env_.Set("PUSH_SERVICE_DISABLE_SSL", "true");
  EXPECT_EQ(*GetServiceProperties("push_service"), (Properties{{"URL", "https://named"}}));
  // A file without lines for the service passes to the environment.
  pn::testing::WriteFile(cwd_.File("named.env"), "OTHER_SERVICE_URL=x\n");
  // The named file still exists but has no push_service lines, so lookup moves on to the
  // environment and skips the cwd and home files.
  EXPECT_EQ(*GetServiceProperties("push_service"), (Properties{{"DISABLE_SSL", "true"}}));

  // An empty service name is the only error here; every other lookup above succeeds.
  EXPECT_THAT(GetServiceProperties(""), FailsWith("serviceName was not specified"));
}

// A folder at the named path, or named like the default file, is no file.
TEST_F(ConfigTest, CredentialsFileIsNeverAFolder) {
  std::filesystem::create_directory(cwd_.File("folder.env"));
  pn::testing::WriteFile(cwd_.File("home/tarvo-credentials.env"), "PUSH_SERVICE_URL=https://home\n");
  // The named path is a folder, and no cwd file exists yet, so the home file is used.
  env_.Set(kCredentialsFileEnv, cwd_.File("folder.env"));
  EXPECT_EQ(*GetServiceProperties("push_service"), (Properties{{"URL", "https://home"}}));
  pn::testing::WriteFile(cwd_.File("tarvo-credentials.env"), "PUSH_SERVICE_URL=https://cwd\n");
  EXPECT_EQ(*GetServiceProperties("push_service"), (Properties{{"URL", "https://cwd"}}));
  std::filesystem::remove(cwd_.File("tarvo-credentials.env"));
  // A folder with the default file's name in the working directory is skipped too, so lookup falls
  // back to home.
  std::filesystem::create_directory(cwd_.File("tarvo-credentials.env"));
  EXPECT_EQ(*GetServiceProperties("push_service"), (Properties{{"URL", "https://home"}}));
}

TEST_F(ConfigTest, LongLineEndsTheFile) {
  // Reading stops at the 70000-character line: the URL before it is kept, and the APIKEY after it
  // is lost.
  pn::testing::WriteFile(cwd_.File("tarvo-credentials.env"), "PUSH_SERVICE_URL=https://a\nPUSH_SERVICE_X=" +
                                                                 std::string(70000, 'x') + "\nPUSH_SERVICE_APIKEY=k\n");
  EXPECT_EQ(*GetServiceProperties("push_service"), (Properties{{"URL", "https://a"}}));
}

TEST_F(ConfigTest, VcapServices) {
  // The entry whose "name" equals the service name, under type "t", wins over the entry filed
  // under the type key "push_service".
  env_.Set("VCAP_SERVICES", R"({"other":[{"name":"x","credentials":{"url":"u0"}}],
      "push_service":[{"name":"y","credentials":{"apikey":"k1"}}],
      "t":[{"name":"push_service","credentials":{"username":"me","url":"https://v"}}]})");
  // Credential keys are upper-cased. AUTH_TYPE is added as "basic" when a username is present and
  // as "iam" when an apikey is present.
  EXPECT_EQ(*GetServiceProperties("push_service"),
            (Properties{{"URL", "https://v"}, {"USERNAME", "me"}, {"AUTH_TYPE", "basic"}}));
  // Basic auth was inferred from a username with no password, so building the authenticator fails.
  auto auth = GetAuthenticatorFromEnvironment("push_service");
  ASSERT_FALSE(auth);
  EXPECT_THAT(auth, FailsWith("The Password property is required but was not specified."));

  // No bound service of that name: the first entry of the type of that name.
  env_.Set("VCAP_SERVICES", R"({"push_service":[{"name":"y","credentials":{"apikey":"k1"}}]})");
  EXPECT_EQ(*GetServiceProperties("push_service"), (Properties{{"APIKEY", "k1"}, {"AUTH_TYPE", "iam"}}));
  // Anything not of the shape of bound services gives nothing.
  for (const char* bad : {"not json", R"({"push_service":{}})", "[]", "",
                          R"({"push_service":[{"name":5,"credentials":{"apikey":"k1"}}]})",
                          R"({"push_service":[{"name":"push_service","credentials":"apikey=k1"}]})",
                          R"({"push_service":[{"name":"y","credentials":{"apikey":1}}]})",
                          R"({"t":[{"name":"push_service","credentials":{"apikey":"k1"}}],"u":[{"name":[]}]})"}) {
    // Each malformed document yields an empty result, not an error. The last one has a valid
    // match, but another entry with a non-string name spoils the whole document.
    env_.Set("VCAP_SERVICES", bad);
    EXPECT_FALSE(*GetServiceProperties("push_service")) << bad;
  }
}

TEST_F(ConfigTest, AuthenticatorFromEnvironment) {
  // With nothing configured, the call succeeds and returns no authenticator.
  EXPECT_EQ(*GetAuthenticatorFromEnvironment("push_service"), nullptr);  // nothing configured is no error
  struct Case {
    std::string type;
    std::string want;  // authentication type, or the error text
  };
  // Type names match without regard to case, and an empty type defaults to iam. An unknown type
  // gives an error whose text is compared to want.
  const Case cases[] = {
      {"", "iam"},
      {"IAM", "iam"},
      {"Basic", "basic"},
      {"BEARERTOKEN", "bearerToken"},
      {"datara", "datara"},
      {"noauth", "noAuth"},
      {"oauth", "Unrecognized authentication type: oauth"},
  };
  pn::testing::WriteFile(cwd_.File("tarvo-credentials.env"),
                         "PUSH_SERVICE_APIKEY=key\nPUSH_SERVICE_USERNAME=u\nPUSH_SERVICE_PASSWORD=p\n"
                         "PUSH_SERVICE_BEARER_TOKEN=t\nPUSH_SERVICE_AUTH_URL=https://auth\n"
                         "PUSH_SERVICE_AUTH_DISABLE_SSL=True\n");
  for (const Case& c : cases) {
    // Each case writes a separate type.env: the shared credentials plus that case's AUTH_TYPE
    // line.
    std::string file = pn::testing::ReadFile(cwd_.File("tarvo-credentials.env"));
    pn::testing::WriteFile(cwd_.File("type.env"), file + "PUSH_SERVICE_AUTH_TYPE=" + c.type + "\n");
    env_.Set(kCredentialsFileEnv, cwd_.File("type.env"));
    auto auth = GetAuthenticatorFromEnvironment("push_service");
    EXPECT_EQ(auth ? (*auth)->AuthenticationType() : auth.error().message(), c.want) << c.type;
  }
  // Without the named file, the cwd file has no AUTH_TYPE, so IAM is chosen. AUTH_URL sets the
  // token URL, and "True" turns SSL verification off.
  env_.Set(kCredentialsFileEnv, std::nullopt);
  auto iam = std::dynamic_pointer_cast<IamAuthenticator>(*GetAuthenticatorFromEnvironment("push_service"));
  ASSERT_TRUE(iam);
  EXPECT_EQ(iam->ApiKey, "key");
  EXPECT_EQ(iam->URL, "https://auth");
  EXPECT_TRUE(iam->DisableSSLVerification);

  // An explicit iam type with no API key fails when the authenticator is built.
  pn::testing::WriteFile(cwd_.File("tarvo-credentials.env"), "PUSH_SERVICE_AUTH_TYPE=iam\n");
  EXPECT_THAT(GetAuthenticatorFromEnvironment("push_service"),
              FailsWith("The ApiKey property is required but was not specified."));
  EXPECT_THAT(NewIamAuthenticatorFromMap(nullptr), FailsWith("The 'properties' map cannot be nil."));
}

TEST_F(ConfigTest, ConfigureService) {
  // The service's own URL and client are the baseline that configuration may replace.
  auto options = std::make_shared<ServiceOptions>();
  options->URL = "https://own";
  options->Authenticator = std::make_shared<NoAuthAuthenticator>();
  auto service = *NewBaseService(options);
  auto client = service.Client;

  ASSERT_TRUE(service.ConfigureService("push_service"));  // nothing configured
  EXPECT_EQ(service.GetServiceURL(), "https://own");

  // A value that does not parse as a boolean leaves the client unchanged, as the next check shows.
  env_.Set("PUSH_SERVICE_DISABLE_SSL", "maybe");  // not a boolean: ignored
  ASSERT_TRUE(service.ConfigureService("push_service"));
  EXPECT_EQ(service.Client, client);

  env_.Set("PUSH_SERVICE_URL", "https://configured");
  // "1" counts as true, so verification is disabled and the client object is replaced.
  env_.Set("PUSH_SERVICE_DISABLE_SSL", "1");
  ASSERT_TRUE(service.ConfigureService("push_service"));
  EXPECT_EQ(service.GetServiceURL(), "https://configured");
  EXPECT_NE(service.Client, client);  // a new, non-verifying client

  // A URL starting with '{' is rejected by ConfigureService with the message below.
  env_.Set("PUSH_SERVICE_URL", "{https://bad");
  EXPECT_THAT(service.ConfigureService("push_service"),
              FailsWith("The URL property is invalid. Please remove any surrounding {, }, or \" characters."));
}

TEST_F(ConfigTest, UserHomeDir) {
  // Uses HOME when USERPROFILE and HOMEDRIVE/HOMEPATH are unset.
  EXPECT_EQ(UserHomeDir(), cwd_.File("home"));
  env_.Set("USERPROFILE", "/profile");
  EXPECT_EQ(UserHomeDir(), "/profile");
  // HOMEDRIVE joined with HOMEPATH takes precedence over USERPROFILE: "C:" + "\Users\me".
  env_.Set("HOMEDRIVE", "C:");
  env_.Set("HOMEPATH", "\\Users\\me");
  EXPECT_EQ(UserHomeDir(), "C:\\Users\\me");
}

}  // namespace
}  // namespace pn::core
