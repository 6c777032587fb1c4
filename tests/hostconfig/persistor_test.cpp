/*
 * Tests DiskPersistor, which stores a DataInterface record in one file. Load creates missing
 * directories and a default file, reads a decodable file, and replaces an undecodable one after
 * keeping a copy. Save writes through a temporary file in the same directory, keeps the mode,
 * follows a symbolic link, and removes temporary files left by ended processes. TextData is a
 * minimal record whose encoding is the text in angle brackets, and FailingData cannot be encoded.
 * Tests that depend on permissions run their body through AsUnprivileged.
 */
#include "hostconfig/persistor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "hostconfig/unprivileged.h"
#include "testing/process.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::hostconfig {
namespace {

using pn::testing::ReadFile;
using pn::testing::TempDir;
using pn::testing::WriteFile;
namespace fs = std::filesystem;

// A record of one text; "bad" content is rejected after taking the text.
struct TextData : DataInterface {
  // This value is what Load writes when the file is missing or cannot be decoded.
  std::string text = "default";
  // For example, "default" is encoded as "<default>".
  Result<std::string> Marshal() const override { return "<" + text + ">"; }
  Status Unmarshal(std::string_view bytes) override {
    // A value such as "<half" fails because its last byte is not '>', and anything shorter than
    // two bytes fails before it is indexed.
    if (bytes.size() < 2 || bytes.front() != '<' || bytes.back() != '>') return Fail("not a record");
    text = std::string(bytes.substr(1, bytes.size() - 2));
    return {};
  }
};

// Every Marshal call fails, so Save has nothing to write and must not touch the file.
struct FailingData : TextData {
  Result<std::string> Marshal() const override { return Fail("cannot encode"); }
};

// The result includes the setuid, setgid and sticky bits through 07777, and is -1 when stat fails,
// so a missing path matches no expected mode.
int Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The directories are created with 0700 and the file with 0600, as the Mode checks below expect.
TEST(DiskPersistorTest, LoadCreatesDirectoriesAndDefaultFile) {
  TempDir dir;
  std::string path = dir.File("a/b/config.json");
  DiskPersistor p(path);
  EXPECT_FALSE(p.Exists());
  TextData data;
  ASSERT_TRUE(p.Load(data));
  EXPECT_EQ(ReadFile(path), "<default>");
  EXPECT_EQ(Mode(dir.File("a")), 0700);
  EXPECT_EQ(Mode(dir.File("a/b")), 0700);
  EXPECT_EQ(Mode(path), 0600);
  EXPECT_TRUE(p.Exists());
}

TEST(DiskPersistorTest, LoadReadsOrRepairs) {
  struct Case {
    std::string content, want_text, want_file;
  };
  // The first case shows that a decodable file is not rewritten. The second shows that an
  // undecodable one is replaced by the default record.
  const Case cases[] = {
      {"<stored>", "stored", "<stored>"},   // read as is, file untouched
      {"garbage", "default", "<default>"},  // undecodable: rewritten with the record
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir.File("config.json"), c.content);
    TextData data;
    ASSERT_TRUE(DiskPersistor(dir.File("config.json")).Load(data)) << c.content;
    EXPECT_EQ(data.text, c.want_text);
    EXPECT_EQ(ReadFile(dir.File("config.json")), c.want_file);
  }
}

// With mode 0200 the owner can write but not read. Load must fail with a permission error and
// leave data unchanged rather than treat the file as undecodable and overwrite it.
TEST(DiskPersistorTest, LoadOfUnreadableFileFailsAndLeavesIt) {
  TempDir dir;
  std::string path = dir.File("config.json");
  WriteFile(path, "<secret>");
  chmod(path.c_str(), 0200);
  pn::testing::AsUnprivileged(dir.path(), [&] {
    TextData data;
    auto st = DiskPersistor(path).Load(data);
    ASSERT_FALSE(st);
    EXPECT_TRUE(IsPermissionError(st.error()));
    EXPECT_EQ(data.text, "default");
  });
  // The content is unchanged, so no repair was attempted.
  EXPECT_EQ(ReadFile(path), "<secret>");
}

// A directory sits where the file should be: reading it fails and the repair cannot replace it,
// and the error message names the path.
TEST(DiskPersistorTest, LoadFailsWhenRepairFails) {
  TempDir dir;
  fs::create_directory(dir.File("config.json"));  // a directory: cannot be read or replaced
  TextData data;
  auto st = DiskPersistor(dir.File("config.json")).Load(data);
  ASSERT_FALSE(st);
  EXPECT_THAT(st, FailsWith(::testing::HasSubstr("config.json")));
}

// Exactly one directory entry means that the temporary file was renamed into place or removed. The
// mode 0640 is kept rather than reset to the 0600 used for new files.
TEST(DiskPersistorTest, SaveKeepsModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.File("config.json");
  WriteFile(path, "<old>");
  chmod(path.c_str(), 0640);
  TextData data;
  data.text = "new";
  ASSERT_TRUE(DiskPersistor(path).Save(data));
  EXPECT_EQ(ReadFile(path), "<new>");
  EXPECT_EQ(Mode(path), 0640);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// The link itself survives and its target receives the new content.
TEST(DiskPersistorTest, SaveFollowsSymbolicLink) {
  TempDir dir;
  WriteFile(dir.File("real.json"), "<old>");
  fs::create_symlink(dir.File("real.json"), dir.File("config.json"));
  TextData data;
  data.text = "new";
  ASSERT_TRUE(DiskPersistor(dir.File("config.json")).Save(data));
  EXPECT_TRUE(fs::is_symlink(dir.File("config.json")));
  EXPECT_EQ(ReadFile(dir.File("real.json")), "<new>");
}

// Three failures are checked: encoding, a missing directory and a read-only file. None of them may
// alter an existing file.
TEST(DiskPersistorTest, SaveFailuresLeaveTheFileAlone) {
  TempDir dir;
  std::string path = dir.File("config.json");
  WriteFile(path, "<old>");
  FailingData unencodable;
  auto st = DiskPersistor(path).Save(unencodable);
  ASSERT_FALSE(st);
  EXPECT_THAT(st, FailsWith("cannot encode"));
  EXPECT_EQ(ReadFile(path), "<old>");

  TextData data;
  data.text = "new";
  // Save creates no directories.
  EXPECT_FALSE(DiskPersistor(dir.File("missing/config.json")).Save(data));

  chmod(path.c_str(), 0400);  // read-only file in a writable directory
  pn::testing::AsUnprivileged(dir.path(), [&] {
    auto denied = DiskPersistor(path).Save(data);
    ASSERT_FALSE(denied);
    EXPECT_TRUE(IsPermissionError(denied.error()));
  });
  // This is read back after the unprivileged part, to confirm that the denied Save left the old
  // content.
  EXPECT_EQ(ReadFile(path), "<old>");
}

// Mode 0500 allows reading the directory but not creating the temporary file in it, so Save must
// fail before it replaces anything.
TEST(DiskPersistorTest, SaveInReadOnlyDirectoryFailsAndLeavesTheFileWhole) {
  TempDir dir;
  fs::create_directory(dir.File("ro"));
  std::string path = dir.File("ro/config.json");
  WriteFile(path, "<old>");
  chmod(dir.File("ro").c_str(), 0500);
  pn::testing::AsUnprivileged(dir.path(), [&] {
    TextData data;
    data.text = "new";
    auto st = DiskPersistor(path).Save(data);
    ASSERT_FALSE(st);
    EXPECT_TRUE(IsPermissionError(st.error())) << st.error().message();
  });
  // Write permission is restored before the directory is read and later cleaned up.
  chmod(dir.File("ro").c_str(), 0700);
  EXPECT_EQ(ReadFile(path), "<old>");
}

// The names are sorted so that comparisons do not depend on the order of directory iteration.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The child exits at once and is reaped, so the returned pid names a process that has ended.
pid_t EndedProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Only files named ".config.json.tmp-<pid>-<suffix>" whose pid has ended are removed. A running
// pid, a name without a pid and another file's temporaries are all kept.
TEST(DiskPersistorTest, SaveRemovesTemporaryFilesOfEndedProcessesOnly) {
  TempDir dir;
  const std::string dead = std::to_string(EndedProcess());
  // The parent of the test process is still running while the test runs.
  const std::string alive = std::to_string(getppid());
  for (const std::string& name : std::vector<std::string>{
           ".config.json.tmp-" + dead + "-0", ".config.json.tmp-" + dead + "-Ab12Cd",
           ".config.json.tmp-" + alive + "-0", ".config.json.tmp-notapid", ".other.json.tmp-" + dead + "-0"})
    WriteFile(dir.File(name), "<left over>");
  TextData data;
  ASSERT_TRUE(DiskPersistor(dir.File("config.json")).Save(data));
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{".config.json.tmp-" + alive + "-0", ".config.json.tmp-notapid",
                                      ".other.json.tmp-" + dead + "-0", "config.json"}));
}

// Captures the persistor's warnings for the life of the object.
struct CapturedWarnings {
  std::vector<std::string> lines;
  decltype(WarnUser) saved = WarnUser;
  CapturedWarnings() {
    WarnUser = [this](const std::string& line) { lines.push_back(line); };
  }
  ~CapturedWarnings() { WarnUser = saved; }
};

// An undecodable file is rewritten with the default. Its bytes are kept as
// "config.json.damaged-<UTC time>" with the original mode, and one warning quotes the copy's path.
TEST(DiskPersistorTest, LoadKeepsAnUndecodableFileBesideTheRepairedOne) {
  TempDir dir;
  const std::string path = dir.File("config.json");
  WriteFile(path, "<half");
  chmod(path.c_str(), 0640);
  CapturedWarnings warnings;
  TextData data;
  ASSERT_TRUE(DiskPersistor(path).Load(data));
  EXPECT_EQ(ReadFile(path), "<default>");
  auto names = Entries(dir.path());
  ASSERT_EQ(names.size(), 2u);
  // After sorting, "config.json" comes before the longer name it is a prefix of, so the copy is
  // the second entry.
  const std::string copy = dir.File(names[1]);
  // The pattern is eight date digits, "T", six time digits and "Z".
  EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(config\.json\.damaged-\d{8}T\d{6}Z)"))) << names[1];
  EXPECT_EQ(ReadFile(copy), "<half");
  EXPECT_EQ(Mode(copy), 0640);
  ASSERT_EQ(warnings.lines.size(), 1u);
  EXPECT_NE(warnings.lines[0].find("'" + copy + "'"), std::string::npos) << warnings.lines[0];

  // A second damaged file in the same second gets its own copy.
  WriteFile(path, "<again");
  ASSERT_TRUE(DiskPersistor(path).Load(data));
  // The first copy and the second one both remain beside the repaired file.
  EXPECT_EQ(Entries(dir.path()).size(), 3u);
}

// When the copy cannot be made, Load fails with a message mentioning "no copy", warns nothing, and
// leaves the damaged file as it was.
TEST(DiskPersistorTest, UndecodableFileThatCannotBeKeptIsLeftAlone) {
  TempDir dir;
  fs::create_directory(dir.File("ro"));
  const std::string path = dir.File("ro/config.json");
  WriteFile(path, "<half");
  chmod(dir.File("ro").c_str(), 0500);
  CapturedWarnings warnings;
  pn::testing::AsUnprivileged(dir.path(), [&] {
    TextData data;
    auto st = DiskPersistor(path).Load(data);
    ASSERT_FALSE(st);
    EXPECT_THAT(st, FailsWith(::testing::HasSubstr("no copy"))) << st.error().message();
    EXPECT_TRUE(warnings.lines.empty());
  });
  chmod(dir.File("ro").c_str(), 0700);
  EXPECT_EQ(ReadFile(path), "<half");
  // No copy or temporary file was left behind.
  EXPECT_EQ(Entries(dir.File("ro")), std::vector<std::string>{"config.json"});
}

}  // namespace
}  // namespace pn::hostconfig
