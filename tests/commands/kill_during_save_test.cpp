// A command killed (SIGKILL) while it saves a file leaves the old or the new
// file whole, and the next command that saves the same file removes any
// temporary file the killed one left: the session renewal, the instance
// cache and --save-failed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "base/json/parse.h"
#include "cache/instance_cache.h"
#include "commands/pushservicev1/bulk/save_failed.h"
#include "hostconfig/core_config.h"
#include "testing/kill_loop.h"
#include "testing/process.h"
#include "testing/scoped_env.h"

namespace pn::commands {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Large enough that a save takes a while.
const std::string kPadding(16 * 1024, 'p');

// Saves one kind of file in `dir`; `n` varies what is saved.
using Saver = std::function<void(const std::string& dir, long n)>;

void SaveSession(const std::string& dir, long n) {
  static std::unique_ptr<hostconfig::ReadWriter> config;
  if (!config || n == 0) {
    setenv("ORBIT_CONFIG_HOME", dir.c_str(), 1);
    config = hostconfig::NewCoreConfig([](const Error&) {});
  }
  config->SetIAMToken("Bearer " + kPadding + std::to_string(n));
}

void SaveCache(const std::string& dir, long n) {
  cache::SetDirectory(dir);
  cache::Store({"https://api.example", "acct", "us-south", "default", "push", "user-1"},
               {"guid", "https://push.example", kPadding + std::to_string(n), 4102444800, 4102444800}, 1700000000);
}

void SaveFailed(const std::string& dir, long n) {
  std::string body = "[";
  for (int i = 0; i < 64; ++i)
    body +=
        std::string(i ? "," : "") + R"({"message": {"alert": ")" + std::string(256, 'a') + std::to_string(n) + R"("}})";
  auto source = pushservicev1::bulk::BodySource::FromText(body + "]");
  auto plan = pushservicev1::bulk::PlanCampaign(source, {});
  ASSERT_TRUE(plan) << plan.error().message();
  ASSERT_TRUE(pushservicev1::bulk::SaveFailed(dir + "/failed.json", source, *plan, {{0, plan->messages}}));
}

struct Case {
  const char* name;
  const char* file;
  Saver save;
};

std::vector<std::string> OtherFiles(const std::string& dir, const std::string& file) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (!e.is_directory() && e.path().filename() != file) names.push_back(e.path().filename().string());
  return names;
}

TEST(KillDuringSave, LeavesAWholeFileAndTheNextSaveRemovesWhatWasLeft) {
  testing::ScopedEnv env{{"ORBIT_CONFIG_HOME", std::nullopt}, {"PN_CACHE", std::nullopt}};
  const Case cases[] = {
      {"session renewal", "config.json", SaveSession},
      {"instance cache", "cache.json", SaveCache},
      {"--save-failed", "failed.json", SaveFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File(c.file);
    testing::KillDuringSaves(
        60, [&](long n) { c.save(dir.path(), n); },
        [&] {
          auto doc = json::Parse(ReadFile(path));
          EXPECT_TRUE(doc) << "a broken " << c.file;
        });
    c.save(dir.path(), 0);  // the next command
    EXPECT_EQ(OtherFiles(dir.path(), c.file), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace pn::commands
