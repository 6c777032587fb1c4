// The real executable against the platform stand-in: every command start
// renews the IAM token and rewrites the host's main file; a process killed
// while it does so, or two processes renewing at once, never leave a broken
// file; an unreadable host file stops the program with exit status 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "base/json/parse.h"
#include "hostconfig/unprivileged.h"
#include "testing/process.h"
#include "testing/sandbox.h"

// Start reads the process environment through this to build the child's environment.
extern char** environ;

namespace pn::shell {
namespace {

using pn::testing::ReadFile;
using pn::testing::TempDir;
using pn::testing::WriteFile;

// The same seed as the renewal suite: one user with a usable refresh token and an expired one.
const char* kSeed = R"({
  "accounts": [{"guid": "acc-1", "name": "A", "owner": "o@example.com", "ims": "1"}],
  "users": [{"apikey": "user-key", "email": "dev@example.com", "name": "Dev", "iam_id": "OrbitID-1", "account": "acc-1"}],
  "refresh_tokens": [{"token": "seeded-refresh", "apikey": "user-key"},
                     {"token": "old-refresh", "apikey": "user-key", "expired": true}]
})";

// The 256 KiB Padding member makes every rewrite large, and ExpectComplete checks that it survives
// at full length. The 20-digit number checks that integers beyond int64 are kept digit for digit.
std::string HostFile(const std::string& refresh_token) {
  return R"({"APIEndpoint": "https://api.example", "SDKVersion": "0.2.0", "IAMToken": "Bearer old-access",
  "IAMRefreshToken": ")" +
         refresh_token + R"(", "Unknown": {"big": 12345678901234567890}, "Padding": ")" + std::string(256 * 1024, 'p') +
         R"("})";
}

class PluginSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sandbox_ = new pn::testing::Sandbox(pn::testing::SandboxOptions{.seed_json = kSeed}); }
  static void TearDownTestSuite() { delete sandbox_; }

  // A std::nullopt value means the variable is removed from the child's environment. The sandbox's
  // variables are applied last, so they win.
  std::map<std::string, std::optional<std::string>> Env() const {
    std::map<std::string, std::optional<std::string>> env{
        {"ORBIT_CONFIG_HOME", dir_.path()}, {"ORBIT_TRACE", std::nullopt}, {"ZORVAN_TRACE", std::nullopt}};
    for (const auto& [name, value] : sandbox_->Env()) env[name] = value;
    return env;
  }
  // Runs the plug-in with no arguments to completion and returns its exit status and output,
  // giving up after 60000 ms.
  pn::testing::RunResult RunPlugin() {
    pn::testing::RunOptions options;
    options.env = Env();
    options.timeout_ms = 60000;
    return pn::testing::Run(pn::testing::PluginPath(), {}, options);
  }
  // Starts the plug-in without waiting for it.
  pid_t Start() {
    // posix_spawn takes a complete envp, so the child's environment is built by hand. The current
    // environment is split at the first '=', then Env() is applied, removing the entries that are
    // std::nullopt.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      auto eq = entry.find('=');
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : Env()) {
      if (value)
        merged[name] = *value;
      else
        merged.erase(name);
    }
    std::vector<std::string> env_s;
    for (const auto& [name, value] : merged) env_s.push_back(name + "=" + value);
    // envp points into the strings of env_s, which must outlive the posix_spawn call; both stay
    // alive until Start returns.
    std::vector<char*> envp;
    for (auto& s : env_s) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = pn::testing::PluginPath();
    std::vector<char*> argv{program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to /dev/null, so nothing of the spawned runs shows in the
    // test output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno, and pid is only valid when it
    // returns 0.
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  std::string MainPath() const { return dir_.File("config.json"); }

  // The file is one complete JSON object that kept what the plug-in does
  // not know.
  json::Value ExpectComplete() {
    std::string text = ReadFile(MainPath());
    auto doc = json::Parse(text);
    // A killed or competing writer must never leave truncated or mixed text. The whole file has to
    // parse as one object.
    EXPECT_TRUE(doc && doc->is_object()) << "broken file of " << text.size() << " bytes";
    if (!doc || !doc->is_object()) return json::Value();
    EXPECT_EQ(doc->find("Padding")->text().size(), 256u * 1024u);
    EXPECT_NE(text.find("12345678901234567890"), std::string::npos);
    EXPECT_EQ(doc->find("IAMToken")->text().rfind("Bearer ", 0), 0u);
    return *doc;
  }

  TempDir dir_;
  static pn::testing::Sandbox* sandbox_;
};

pn::testing::Sandbox* PluginSessionTest::sandbox_ = nullptr;

// One complete run replaces both tokens and keeps SDKVersion and the unknown members. The keys
// come back sorted and the 0600 mode is kept.
TEST_F(PluginSessionTest, EveryStartRenewsTheStoredTokens) {
  WriteFile(MainPath(), HostFile("seeded-refresh"));
  chmod(MainPath().c_str(), 0600);
  auto run = RunPlugin();
  ASSERT_EQ(run.status, 0) << run.err;
  json::Value doc = ExpectComplete();
  EXPECT_NE(doc.find("IAMToken")->text(), "Bearer old-access");
  EXPECT_NE(doc.find("IAMRefreshToken")->text(), "seeded-refresh");
  EXPECT_EQ(doc.find("SDKVersion")->text(), "0.2.0");
  std::vector<std::string> keys;
  for (const auto& m : doc.members()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"APIEndpoint", "IAMRefreshToken", "IAMToken", "Padding", "SDKVersion",
                                            "Unknown"}));
  struct stat st;
  ASSERT_EQ(stat(MainPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

// An expired refresh token does not stop the command: it exits 0, prints the root help, and leaves
// the file byte-for-byte unchanged.
TEST_F(PluginSessionTest, ExpiredRefreshTokenLeavesTheFileAndTheCommandRunsOn) {
  const std::string before = HostFile("old-refresh");
  WriteFile(MainPath(), before);
  auto run = RunPlugin();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(run.out.empty());  // the root command's help
  EXPECT_EQ(ReadFile(MainPath()), before);
}

// A write-only host file makes the plug-in exit with status 2 and a stderr that starts with
// "configuration error: ".
TEST_F(PluginSessionTest, UnreadableHostFileIsAConfigurationError) {
  WriteFile(MainPath(), HostFile("seeded-refresh"));
  chmod(MainPath().c_str(), 0200);
  pn::testing::AsUnprivileged(dir_.path(), [&] {
    auto run = RunPlugin();
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("configuration error: ", 0), 0u) << run.err;
  });
}

// Time from start until the plug-in first replaced the file (bounded).
std::chrono::microseconds TimeToFirstWrite(pid_t pid, const std::string& path) {
  // A save replaces the file, so its inode number changes. The function polls the inode every 500
  // µs, at most 20000 times (about 10 s plus stat time), and stops at the first change. A failed
  // stat yields 0, which also counts as a change. It then reaps the child and returns the time
  // elapsed, even if no change was seen.
  auto start = std::chrono::steady_clock::now();
  auto inode = [&] {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto before = inode();  // a save replaces the file
  for (int i = 0; i < 20000 && inode() == before; ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
  auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  int status = 0;
  waitpid(pid, &status, 0);
  return elapsed;
}

TEST_F(PluginSessionTest, KilledWhileRenewingNeverLeavesABrokenFile) {
  // Kill around the moment the first run rewrote the file, so that kills
  // land before, between and during the two writes of a renewal.
  const std::string before = HostFile("seeded-refresh");
  WriteFile(MainPath(), before);
  // One run that is not killed measures when the first rewrite lands. That time anchors the kill
  // moments in the rounds below.
  const auto first_write = TimeToFirstWrite(Start(), MainPath());
  // A fixed seed makes the kill times repeat from one test run to the next.
  std::mt19937 rng(2024);
  for (int round = 0; round < 25; ++round) {
    WriteFile(MainPath(), before);
    pid_t pid = Start();
    // The sleep falls between 60% and 110% of first_write. For first_write = 10000 µs it is 6000
    // µs plus rng() % 5001, that is 6000 to 11000 µs. The +1 keeps the modulus above zero when
    // first_write is under 2 µs.
    std::this_thread::sleep_for(first_write * 3 / 5 + std::chrono::microseconds(rng() % (first_write.count() / 2 + 1)));
    // SIGKILL cannot be caught, so the process gets no chance to clean up. The file must still be
    // a complete object, either the old one or a renewed one.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ExpectComplete();
  }
}

// Two processes start renewing from the same seeded file. Both must exit 0 and leave one complete
// file with a renewed access token. Each round restores the seeded file first.
TEST_F(PluginSessionTest, TwoRenewalsAtOnceLeaveOneCompleteFile) {
  for (int round = 0; round < 5; ++round) {
    WriteFile(MainPath(), HostFile("seeded-refresh"));
    pid_t a = Start(), b = Start();
    int status_a = 0, status_b = 0;
    waitpid(a, &status_a, 0);
    waitpid(b, &status_b, 0);
    EXPECT_EQ(status_a, 0);
    EXPECT_EQ(status_b, 0);
    json::Value doc = ExpectComplete();
    EXPECT_NE(doc.find("IAMToken")->text(), "Bearer old-access");
  }
}

}  // namespace
}  // namespace pn::shell
