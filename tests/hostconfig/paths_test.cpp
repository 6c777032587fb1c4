/*
 * Tests the environment-variable and path helpers that decide where the host keeps its
 * configuration. Each variable is read under a current name and a former name. The configuration
 * directory is chosen between ".orbit" and ".zorvan" under a home that several variables can move.
 * Every test sets its variables through a ScopedEnv, so the runner's own environment is put back
 * when the test ends. CleanLocationEnv first unsets everything that could move the directory, so
 * that no value from the host leaks into the expectations.
 */
#include "hostconfig/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "hostconfig/env.h"
#include "hostconfig/unprivileged.h"
#include "testing/process.h"
#include "testing/scoped_env.h"

namespace pn::hostconfig {
namespace {

using pn::testing::ScopedEnv;
using pn::testing::TempDir;
namespace fs = std::filesystem;

// Every variable that moves the configuration directory, unset.
ScopedEnv CleanLocationEnv() {
  // ScopedEnv records a variable's original value only on the first Set for that name, so the
  // later env.Set calls in a test still restore the runner's value, not the test's intermediate
  // one.
  return ScopedEnv{{"ORBIT_CONFIG_HOME", std::nullopt},
                   {"ORBIT_HOME", std::nullopt},
                   {"ZORVAN_HOME", std::nullopt},
                   {"HOMEDRIVE", std::nullopt},
                   {"HOMEPATH", std::nullopt},
                   {"USERPROFILE", std::nullopt},
                   {"HOME", std::nullopt}};
}

// An empty current value counts as absent: {"", "old"} gives "old". Only when both names are empty
// or unset is the result "".
TEST(EnvTest, FirstNonEmptyNameWins) {
  struct Case {
    std::optional<std::string> current, former, want;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, ""}, {"", "old", "old"},           {"new", "old", "new"},
      {std::nullopt, "old", "old"},     {"new", std::nullopt, "new"}, {"", "", ""},
  };
  for (const auto& c : cases) {
    ScopedEnv env{{"ORBIT_TRACE", c.current}, {"ZORVAN_TRACE", c.former}};
    EXPECT_EQ(EnvTrace.Get(), c.want) << c.current.value_or("<unset>") << " / " << c.former.value_or("<unset>");
  }
}

// Both names are unset first, so the two getenv checks can only see what EnvCLIName.Set wrote.
TEST(EnvTest, SetWritesEveryName) {
  ScopedEnv env{{"ORBIT_CLI", std::nullopt}, {"ZORVAN_CLI", std::nullopt}};
  ASSERT_TRUE(EnvCLIName.Set("orbit"));
  EXPECT_STREQ(std::getenv("ORBIT_CLI"), "orbit");
  EXPECT_STREQ(std::getenv("ZORVAN_CLI"), "orbit");
}

TEST(PathsTest, CleanAndJoin) {
  struct Case {
    std::string in, want;
  };
  // ".." is dropped at the root ("/../a" gives "/a") but kept in a relative path ("a/../../b"
  // gives "../b"), and an empty path cleans to ".".
  const Case cases[] = {
      {"", "."},        {"/", "/"},      {"a//b/", "a/b"}, {"/a/./b/../c", "/a/c"},
      {"../a", "../a"}, {"/../a", "/a"}, {"a/..", "."},    {"a/../../b", "../b"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
  // JoinPath skips empty elements and cleans the rest, yet joining only empty elements gives "",
  // not the "." that CleanPath("") gives.
  EXPECT_EQ(JoinPath({"", ".orbit"}), ".orbit");
  EXPECT_EQ(JoinPath({"/home/u/", "./.zorvan", "plugins"}), "/home/u/.zorvan/plugins");
  EXPECT_EQ(JoinPath({"", ""}), "");
}

TEST(PathsTest, ConfigDirRules) {
  TempDir home;
  auto env = CleanLocationEnv();
  env.Set("HOME", home.path());

  // Neither directory: ".zorvan", although it does not exist.
  EXPECT_EQ(ConfigDir(), home.File(".zorvan"));
  // An existing ".zorvan" changes nothing, because ".zorvan" is already the fallback.
  fs::create_directory(home.File(".zorvan"));
  EXPECT_EQ(ConfigDir(), home.File(".zorvan"));
  // ".orbit" wins as soon as it exists, even as a regular file.
  pn::testing::WriteFile(home.File(".orbit"), "");
  EXPECT_EQ(ConfigDir(), home.File(".orbit"));
  // The derived paths are all joined onto whatever ConfigDir returned.
  EXPECT_EQ(ConfigFilePath(), home.File(".orbit/config.json"));
  EXPECT_EQ(CFConfigFilePath(), home.File(".orbit/.cf/config.json"));
  EXPECT_EQ(PluginDir("push-notifications"), home.File(".orbit/plugins/push-notifications"));

  // The home can be moved; the current name wins over the former one.
  TempDir other;
  // ZORVAN_HOME replaces HOME as the base; "other" holds no ".orbit", so the fallback name is
  // used.
  env.Set("ZORVAN_HOME", other.path());
  EXPECT_EQ(ConfigDir(), other.File(".zorvan"));
  // An empty ORBIT_HOME is treated as unset, so ZORVAN_HOME still decides.
  env.Set("ORBIT_HOME", "");
  EXPECT_EQ(ConfigDir(), other.File(".zorvan"));
  // The current name wins, and its home holds the ".orbit" file made above.
  env.Set("ORBIT_HOME", home.path());
  EXPECT_EQ(ConfigDir(), home.File(".orbit"));

  // The directory itself, as given: not normalised, not checked.
  env.Set("ORBIT_CONFIG_HOME", "/no/such//dir/");
  EXPECT_EQ(ConfigDir(), "/no/such//dir/");
  // The raw value comes back from ConfigDir, while the joined file path is cleaned: "//" and the
  // trailing "/" disappear.
  EXPECT_EQ(ConfigFilePath(), "/no/such/dir/config.json");
}

// The precedence is HOMEDRIVE (plus HOMEPATH), then USERPROFILE, then HOME.
TEST(PathsTest, UserHomeDirSources) {
  auto env = CleanLocationEnv();
  env.Set("HOME", "/home/u");
  EXPECT_EQ(UserHomeDir(), "/home/u");
  env.Set("USERPROFILE", "/profile");
  EXPECT_EQ(UserHomeDir(), "/profile");
  env.Set("HOMEDRIVE", "C:");  // the drive alone; the profile is not consulted
  EXPECT_EQ(UserHomeDir(), "C:");
  env.Set("HOMEPATH", "\\Users\\u");
  EXPECT_EQ(UserHomeDir(), "C:\\Users\\u");

  env.Set("HOMEDRIVE", std::nullopt);
  env.Set("HOMEPATH", std::nullopt);
  env.Set("USERPROFILE", std::nullopt);
  // With every source unset, the directory falls back to a relative name, chosen by what exists in
  // the working directory.
  env.Set("HOME", std::nullopt);
  // No home at all: relative to the working directory.
  EXPECT_EQ(ConfigDir(), FileExists(".orbit") ? ".orbit" : ".zorvan");
}

// FileExists reports false when a file cannot be reached because its parent denies search, even
// though the file is there.
TEST(PathsTest, FileExistsFailsInsideUnlistableDirectory) {
  TempDir dir;
  fs::create_directory(dir.File("locked"));
  pn::testing::WriteFile(dir.File("locked/file"), "x");
  EXPECT_TRUE(FileExists(dir.File("locked/file")));
  // Mode 0 removes the search bit, so nothing inside can be looked up by a non-root user.
  chmod(dir.File("locked").c_str(), 0);
  // The checks only mean something without root, which ignores permission bits.
  pn::testing::AsUnprivileged(dir.path(), [&] {
    EXPECT_TRUE(FileExists(dir.File("locked")));
    EXPECT_FALSE(FileExists(dir.File("locked/file")));
  });
  // The mode is restored so that TempDir can delete the tree afterwards.
  chmod(dir.File("locked").c_str(), 0700);
}

}  // namespace
}  // namespace pn::hostconfig
