// Processes killed while they rewrite the host's main file never leave a
// truncated or invalid file or a stale temporary file behind, also in a
// read-only folder or on a full file system; two writers at once leave one
// of their complete files.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "base/json/parse.h"
#include "hostconfig/core_config.h"
#include "testing/kill_loop.h"
#include "testing/mounts.h"
#include "testing/process.h"
#include "testing/scoped_env.h"

extern char** environ;

namespace pn::hostconfig {
namespace {

using pn::testing::ReadFile;
using pn::testing::TempDir;
using pn::testing::WriteFile;

pid_t StartWriter(const std::string& config_dir, const std::string& mode, const std::string& tag) {
  std::vector<std::string> env_s{"ORBIT_CONFIG_HOME=" + config_dir};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("ORBIT_CONFIG_HOME=", 0) != 0) env_s.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = HOSTCONFIG_WRITER;
  std::vector<char*> argv{program.data(), const_cast<char*>(mode.c_str()), const_cast<char*>(tag.c_str()), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  return pid;
}

void Kill(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

constexpr std::size_t kPadding = 128 * 1024;

// A seed file with a large unknown member, so that every write takes a while.
std::string Seed(std::size_t padding = kPadding) {
  return R"({"APIEndpoint": "https://api.example", "SDKVersion": "0.3.0", "Padding": ")" + std::string(padding, 'p') +
         R"(", "IAMToken": "Bearer seed", "IAMRefreshToken": "seed"})";
}

// Waits (bounded) until a writer has replaced the seed at least once.
void WaitForFirstWrite(const std::string& path, const std::string& seed) {
  for (int i = 0; i < 2000 && ReadFile(path) == seed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ExpectCompleteFile(const std::string& path, bool raw, std::size_t padding = kPadding) {
  std::string text = ReadFile(path);
  auto doc = json::Parse(text);
  ASSERT_TRUE(doc && doc->is_object()) << "invalid file of " << text.size() << " bytes";
  ASSERT_NE(doc->find("IAMToken"), nullptr);
  EXPECT_EQ(doc->find("APIEndpoint")->text(), "https://api.example");
  if (raw) {
    EXPECT_EQ(doc->find("Padding")->text().size(), padding);
  }
}

TEST(CrashSafetyTest, KilledWriterNeverLeavesABrokenFile) {
  TempDir dir;
  const std::string path = dir.File("config.json");
  const std::string seed = Seed();
  std::mt19937 rng(12345);
  for (int round = 0; round < 30; ++round) {
    const bool raw = round % 4 != 3;
    WriteFile(path, seed);
    pid_t pid = StartWriter(dir.path(), raw ? "raw" : "full", "k");
    WaitForFirstWrite(path, seed);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    Kill(pid);
    ExpectCompleteFile(path, raw);
  }
}

TEST(CrashSafetyTest, TwoWritersAtOnceLeaveOneCompleteFile) {
  TempDir dir;
  const std::string path = dir.File("config.json");
  const std::string seed = Seed();
  for (int round = 0; round < 10; ++round) {
    WriteFile(path, seed);
    pid_t a = StartWriter(dir.path(), "raw", "a");
    pid_t b = StartWriter(dir.path(), "raw", "b");
    WaitForFirstWrite(path, seed);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + round * 3));
    Kill(a);
    Kill(b);
    ExpectCompleteFile(path, true);
    // Token and refresh token come from whole writes of either process.
    auto doc = *json::Parse(ReadFile(path));
    const std::string& token = doc.find("IAMToken")->text();
    EXPECT_TRUE(token.rfind("Bearer token-a-", 0) == 0 || token.rfind("Bearer token-b-", 0) == 0) << token;
  }
}

// Small enough for a hundred quick rounds, large enough that a write takes a
// while.
constexpr std::size_t kSmallPadding = 16 * 1024;

// Renews the session in a loop (the two token writes of a renewal), killed
// a few milliseconds in.
void KillDuringRenewals(int rounds, const std::function<void()>& check) {
  std::unique_ptr<ReadWriter> config;
  pn::testing::KillDuringSaves(
      rounds,
      [&](long n) {
        if (n == 0)
          config = NewCoreConfig([](const Error& err) {
            if (!err.As<SessionNotSaved>()) _exit(2);
          });
        config->SetIAMToken("Bearer token-" + std::to_string(n));
        config->SetIAMRefreshToken("refresh-" + std::to_string(n));
      },
      check);
}

std::vector<std::string> TemporaryFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".config.json.tmp-", 0) == 0) names.push_back(e.path().string());
  return names;
}

TEST(CrashSafetyTest, HundredKillsDuringRenewalLeaveAWholeFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.File("config.json");
  WriteFile(path, Seed(kSmallPadding));
  pn::testing::ScopedEnv env{{"ORBIT_CONFIG_HOME", dir.path()}};
  KillDuringRenewals(100, [&] { ExpectCompleteFile(path, true, kSmallPadding); });
  // The next save removes what killed saves left.
  auto config = NewCoreConfig([](const Error& err) { ADD_FAILURE() << err.message(); });
  config->SetIAMToken("Bearer after");
  EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
  ExpectCompleteFile(path, true, kSmallPadding);
}

TEST(CrashSafetyTest, HundredKillsDuringRenewalInAReadOnlyFolderLeaveTheFileUntouched) {
  TempDir dir;
  const std::string path = dir.File("config.json");
  const std::string seed = Seed(kSmallPadding);
  WriteFile(path, seed);
  pn::testing::ReadOnlyFolder read_only(dir.path());
  if (!read_only.ok()) GTEST_SKIP() << "cannot make a folder read-only here";
  pn::testing::ScopedEnv env{{"ORBIT_CONFIG_HOME", dir.path()}};
  KillDuringRenewals(100, [&] {
    EXPECT_EQ(ReadFile(path), seed);
    EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
  });
}

// On a full file system the token writes fail and leave the file whole; a
// damaged file that cannot be copied aside is left alone.
TEST(CrashSafetyTest, FullFileSystemLeavesTheFileWhole) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("small"));
  pn::testing::SmallFileSystem small(dir.File("small"), 64 * 1024);
  if (!small.ok()) GTEST_SKIP() << "cannot mount a small file system here";
  pn::testing::ScopedEnv env{{"ORBIT_CONFIG_HOME", dir.File("small")}};
  const std::string path = dir.File("small/config.json");
  const std::string seed =
      R"({"IAMToken": "Bearer seed", "IAMRefreshToken": "seed", "Padding": ")" + std::string(40 * 1024, 'p') + R"("})";
  WriteFile(path, seed);
  std::vector<std::string> errors;
  auto config = NewCoreConfig([&](const Error& err) {
    EXPECT_NE(err.As<SessionNotSaved>(), nullptr) << err.message();
    errors.push_back(err.message());
  });
  config->SetIAMToken("Bearer new");
  config->SetIAMRefreshToken("new");
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(config->IAMToken(), "Bearer new");  // kept for this process
  EXPECT_EQ(ReadFile(path), seed);
  EXPECT_TRUE(TemporaryFiles(dir.File("small")).empty());

  const std::string damaged = seed.substr(0, seed.size() - 3);
  WriteFile(path, damaged);
  std::vector<std::string> load_errors;
  auto reloaded = NewCoreConfig([&](const Error& err) { load_errors.push_back(err.message()); });
  EXPECT_EQ(reloaded->IAMToken(), "");
  ASSERT_EQ(load_errors.size(), 1u);
  EXPECT_NE(load_errors[0].find("no copy"), std::string::npos) << load_errors[0];
  EXPECT_EQ(ReadFile(path), damaged);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("small")), {}), 1);
}

}  // namespace
}  // namespace pn::hostconfig
