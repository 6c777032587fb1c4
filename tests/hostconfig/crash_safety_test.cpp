// Processes killed while they rewrite the host's main file never leave a
// truncated or invalid file behind, and two writers at once leave one of
// their complete files.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "base/json/parse.h"
#include "testing/process.h"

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

// A seed file with a large unknown member, so that every write takes a while.
std::string Seed() {
  return R"({"APIEndpoint": "https://api.example", "SDKVersion": "0.3.0", "Padding": ")" +
         std::string(128 * 1024, 'p') + R"(", "IAMToken": "Bearer seed", "IAMRefreshToken": "seed"})";
}

// Waits (bounded) until a writer has replaced the seed at least once.
void WaitForFirstWrite(const std::string& path, const std::string& seed) {
  for (int i = 0; i < 2000 && ReadFile(path) == seed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ExpectCompleteFile(const std::string& path, bool raw) {
  std::string text = ReadFile(path);
  auto doc = json::Parse(text);
  ASSERT_TRUE(doc && doc->is_object()) << "invalid file of " << text.size() << " bytes";
  ASSERT_NE(doc->find("IAMToken"), nullptr);
  EXPECT_EQ(doc->find("APIEndpoint")->text(), "https://api.example");
  if (raw) {
    EXPECT_EQ(doc->find("Padding")->text().size(), 128u * 1024u);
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

}  // namespace
}  // namespace pn::hostconfig
