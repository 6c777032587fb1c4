// The host session is never lost: when the renewed tokens cannot be saved
// the file stays as it was, a warning says so and the command goes on with
// the renewed token; a damaged host file is kept beside the repaired one.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/json/write.h"
#include "commands/message_e2e_fixture.h"
#include "testing/mounts.h"

namespace pn::testing::e2e {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

TEST(SessionSave, ReadOnlyFolderKeepsTheFileAndTheCommandUsesTheRenewedToken) {
  Session s;
  // A stale access token in the file: only the renewed one gets through.
  auto doc = json::Parse(ReadFile(s.HostConfigPath()));
  ASSERT_TRUE(doc);
  doc->set("IAMToken", json::Value("Bearer stale"));
  WriteFile(s.HostConfigPath(), json::Write(*doc, {.indent = "  "}));
  const std::string before = ReadFile(s.HostConfigPath());
  const std::string folder = std::filesystem::path(s.HostConfigPath()).parent_path().string();
  ReadOnlyFolder read_only(folder);
  if (!read_only.ok()) GTEST_SKIP() << "cannot make a folder read-only here";

  auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Count(r.err, "Warning: the session could not be saved: "), 1u) << r.err;
  EXPECT_NE(r.out.find("Accepted"), std::string::npos) << r.out;
  EXPECT_EQ(s.PushRequests().size(), 1u);
  EXPECT_EQ(ReadFile(s.HostConfigPath()), before);
  for (const auto& e : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().rfind(".config.json.tmp-", 0), std::string::npos) << e.path();
}

TEST(SessionSave, DamagedHostFileIsKeptAndNamedInAWarning) {
  Session s;
  const std::string damaged = ReadFile(s.HostConfigPath()) + "\n}";  // trailing bytes
  WriteFile(s.HostConfigPath(), damaged);
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"});
  // The session is gone from the repaired file, so the command fails; the
  // copy keeps it for the user.
  EXPECT_NE(r.err.find("Warning: the configuration file '" + s.HostConfigPath() + "' could not be read"),
            std::string::npos)
      << r.err;
  std::string copy;
  const auto folder = std::filesystem::path(s.HostConfigPath()).parent_path();
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("config.json.damaged-", 0) == 0) copy = e.path().string();
  ASSERT_FALSE(copy.empty());
  EXPECT_NE(r.err.find("kept as '" + copy + "'"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(copy), damaged);
  EXPECT_TRUE(json::Parse(ReadFile(s.HostConfigPath())));
}

}  // namespace
}  // namespace pn::testing::e2e
