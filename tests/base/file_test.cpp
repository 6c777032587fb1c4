// Bounded reads and whole-file replacement.
#include "base/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "testing/process.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn {
namespace {

using testing::TempDir;
using testing::WriteFile;

// This keeps only the permission bits, since 07777 masks out the file type. It returns -1 when
// stat fails, so a missing file never matches an expected mode.
int ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Sorted names let tests assert that nothing but the expected files, no temporary file in
// particular, is left in the folder.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReadBounded, TakesUpToTheLimitAndRefusesMore) {
  TempDir dir;
  struct Case {
    std::size_t size, limit;
    bool ok;
  };
  // Each limit is met exactly, and exceeded by one byte. The writer runs on its own thread so a
  // content larger than the pipe's buffer does not block the test.
  for (const Case c :
       {Case{0, 4, true}, {4, 4, true}, {5, 4, false}, {3 << 20, 4 << 20, true}, {(4 << 20) + 1, 4 << 20, false}}) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
    const std::string content(c.size, 'x');
    WriteFile(dir.File("f"), content);
    auto file = ReadFile(dir.File("f"), {.limit = c.limit});
    // The same through a pipe, whose size is not known ahead.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
      (void)WriteAll(fds[1], content, "pipe");
      close(fds[1]);
    });
    auto piped = ReadBounded(fds[0], "standard input", c.limit);
    close(fds[0]);  // a refused read stops early; the writer then fails
    writer.join();
    // The file read and the pipe read must agree: the same outcome, and on refusal an
    // InputTooLarge error with the same wording.
    for (const Result<std::string>* read : {&file, &piped}) {
      ASSERT_EQ(read->has_value(), c.ok);
      if (c.ok) {
        EXPECT_EQ(**read, content);
      } else {
        EXPECT_NE(read->error().As<InputTooLarge>(), nullptr);
        EXPECT_NE(read->error().message().find("input larger than"), std::string::npos) << read->error().message();
      }
    }
  }
  // The last content written was (4 << 20) + 1 bytes, one over the limit, so the message names the
  // limit as 4 MiB.
  EXPECT_THAT(ReadFile(dir.File("f"), {.limit = 4 << 20}),
              FailsWith("read " + dir.File("f") + ": input larger than 4 MiB"));
  EXPECT_THAT(ReadFile(dir.path()), FailsWith("read " + dir.path() + ": is a directory"));
  // A missing file keeps its errno as the FileError's code.
  EXPECT_EQ(ReadFile(dir.File("missing")).error().As<FileError>()->code, ENOENT);
}

TEST(ReadFile, RefusesLinksAndDevicesWhenAsked) {
  TempDir dir;
  WriteFile(dir.File("real"), "x");
  std::filesystem::create_symlink(dir.File("real"), dir.File("link"));
  EXPECT_EQ(*ReadFile(dir.File("link")), "x");
  // follow_link = false refuses the link although its target is a regular file. regular_only
  // refuses the device that otherwise reads as empty.
  EXPECT_FALSE(ReadFile(dir.File("link"), {.follow_link = false}));
  EXPECT_FALSE(ReadFile("/dev/null", {.regular_only = true}));
  EXPECT_EQ(*ReadFile("/dev/null"), "");
}

TEST(ReplaceFile, ModeOfTheReplacement) {
  TempDir dir;
  // A known creation mask makes the apply_umask case give 0666 & ~022 = 0644. The old mask is
  // restored at the end.
  const mode_t mask = ::umask(022);
  struct Case {
    const char* name;
    int existing;  // -1: no file yet
    ReplaceOptions options;
    int expected;
  };
  const Case cases[] = {
      {"new file: the given mode", -1, {.mode = 0640}, 0640},
      {"existing file keeps its own", 0604, {.mode = 0600}, 0604},
      {"forced on an existing file", 0644, {.mode = 0600, .force_mode = true}, 0600},
      {"new file under the creation mask", -1, {.mode = 0666, .apply_umask = true}, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("f");
    // Each case starts without the file, so a mode set by the case before cannot leak in.
    std::filesystem::remove(path);
    if (c.existing >= 0) {
      WriteFile(path, "old");
      ::chmod(path.c_str(), static_cast<mode_t>(c.existing));
    }
    ASSERT_TRUE(ReplaceFile(path, "new", c.options));
    EXPECT_EQ(testing::ReadFile(path), "new");
    EXPECT_EQ(ModeOf(path), c.expected);
    // Only the target remains, so the replacement left no temporary file beside it.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"f"});
  }
  ::umask(mask);
}

TEST(ReplaceFile, LinksAreFollowedOrReplacedAsAsked) {
  TempDir dir;
  WriteFile(dir.File("target"), "old");
  std::filesystem::create_symlink("target", dir.File("link"));
  // With follow_link the link stays and its target gets the content.
  ASSERT_TRUE(ReplaceFile(dir.File("link"), "followed", {.follow_link = true}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link")));
  EXPECT_EQ(testing::ReadFile(dir.File("target")), "followed");
  // By default the link itself becomes a regular file, and the target keeps its earlier content.
  ASSERT_TRUE(ReplaceFile(dir.File("link"), "replaced"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.File("link")));
  EXPECT_EQ(testing::ReadFile(dir.File("target")), "followed");
}

TEST(ReplaceFile, FailureLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  EXPECT_FALSE(ReplaceFile(dir.File("missing/f"), "x"));
  ASSERT_TRUE(ReplaceFile(dir.File("made/f"), "x", {.make_dirs = true}));
  // Folders made by make_dirs get mode 0700.
  EXPECT_EQ(ModeOf(dir.File("made")), 0700);
  // A folder in the target's place cannot be replaced by a file.
  std::filesystem::create_directory(dir.File("d"));
  auto replaced = ReplaceFile(dir.File("d"), "x");
  ASSERT_FALSE(replaced);
  EXPECT_THAT(replaced, FailsWith(::testing::HasSubstr("rename"))) << replaced.error().message();
  // After the failed rename only d and the made folder remain, so the temporary file was removed.
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"d", "made"}));
}

TEST(ReplaceFile, RemovesTemporaryFilesOfEndedProcessesOnly) {
  TempDir dir;
  // The child exits at once and is reaped, so its pid names an ended process; the test's parent
  // stands in for a live one.
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended), alive = std::to_string(getppid());
  for (const std::string& name :
       {".f.tmp-" + dead + "-0", ".f.tmp-" + alive + "-0", std::string(".f.tmp-x"), ".g.tmp-" + dead + "-0"})
    WriteFile(dir.File(name), "left");
  ASSERT_TRUE(ReplaceFile(dir.File("f"), "x"));
  // Only the ended process's temporary file for f is removed. The live process's file, the one
  // without a pid, and the one for g are kept.
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{".f.tmp-" + alive + "-0", std::string(".f.tmp-x"),
                                                           ".g.tmp-" + dead + "-0", "f"}));
}

}  // namespace
}  // namespace pn
