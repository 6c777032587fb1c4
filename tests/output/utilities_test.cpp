/*
 * Tests the Utils helpers for error reporting, terminal messages and copying a stream to a file.
 * Capture gives each test fresh string streams, and ExitTrap turns a process exit into an
 * ExitCalled exception so its status can be checked. HandleError must do nothing for an absent or
 * OK status. Otherwise it writes FAILED and the message to stderr and exits with 1. The WriteFile
 * cases cover a large binary copy, a failing stream, a null stream, the permission bits of a new
 * file and a missing directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "base/exit.h"
#include "fixture.h"
#include "testing/process.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::output {
namespace {

using testing::Capture;

TEST(HandleError, AbsentErrorWritesNothingAndReturns) {
  Capture c;
  pn::ExitTrap trap;
  // Both nullopt and a default Status count as no error.
  c.utils->HandleError(std::nullopt);
  c.utils->HandleError(Status{});
  EXPECT_EQ(c.out.str(), "");
  EXPECT_EQ(c.err.str(), "");
}

TEST(HandleError, PrintsFailedAndTheTextLiterallyThenExitsWithOne) {
  Capture c;
  pn::ExitTrap trap;
  try {
    // The text contains printf-style sequences that must come out unchanged; FAIL is reached only
    // if HandleError returns.
    c.utils->HandleError(Error("100% broken %s %d"));
    FAIL() << "HandleError returned";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_EQ(c.err.str(), "FAILED\n100% broken %s %d\n\n");
  EXPECT_EQ(c.out.str(), "");
}

TEST(HandleError, FailedIsInTheFailureColourWhenColoursAreOn) {
  Capture c(/*colors=*/true);
  pn::ExitTrap trap;
  EXPECT_THROW(c.utils->HandleError(Error("boom")), ExitCalled);
  // Only the word FAILED is coloured, in red bold.
  EXPECT_EQ(c.err.str(), "\x1b[31;1mFAILED\x1b[0m\nboom\n\n");
}

TEST(Utilities, ReadAsFile) {
  Capture c;
  struct Case {
    std::string input;
    bool file;
  } cases[] = {{"", false}, {"@", true}, {"@msg.json", true}, {" @msg.json", false}, {"{\"a\":1}", false}};
  for (const auto& [input, file] : cases) EXPECT_EQ(c.utils->ReadAsFile(input), file) << "input: " << input;
}

TEST(Utilities, ConfirmRunningCommandIsSilentOnlyForJson) {
  struct Case {
    std::string format;
    std::string out;
  } cases[] = {{"json", ""}, {"JSON", ""}, {"Json", ""}, {"yaml", "...\n"}, {"", "...\n"}, {"table", "...\n"}};
  for (const auto& [format, out] : cases) {
    Capture c;
    c.utils->ConfirmRunningCommand(format);
    EXPECT_EQ(c.out.str(), out) << "format: " << format;
  }
}

TEST(Utilities, SayAndOkWriteLiterally) {
  Capture c;
  c.utils->Say("50% done %s");
  c.utils->Ok();
  EXPECT_EQ(c.out.str(), "50% done %s\nOK\n");
}

TEST(WriteFile, CopiesTheStreamAndReplacesOldContent) {
  pn::testing::TempDir dir;
  std::string path = dir.File("out.bin");
  // The old file is longer than nothing yet shorter than the new data, so both truncation and
  // growth are exercised.
  pn::testing::WriteFile(path, "old content that is longer than the new one");
  std::string data(200000, '\0');
  // Byte i holds i*7 mod 256, so NUL and every other byte value occur.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::istringstream in(data);
  Capture c;
  ASSERT_TRUE(c.utils->WriteFile(&in, path));
  EXPECT_EQ(pn::testing::ReadFile(path), data);
}

TEST(WriteFile, AFailedCopyKeepsTheOldContent) {
  pn::testing::TempDir dir;
  std::string path = dir.File("out.txt");
  pn::testing::WriteFile(path, "old");
  std::istringstream in("new");
  // The stream fails before any read, and the old file must stay intact.
  in.setstate(std::ios::badbit);
  Capture c;
  EXPECT_FALSE(c.utils->WriteFile(&in, path));
  EXPECT_EQ(pn::testing::ReadFile(path), "old");
}

TEST(WriteFile, NotAStreamLeavesAnEmptyFileAndFails) {
  pn::testing::TempDir dir;
  std::string path = dir.File("out.txt");
  pn::testing::WriteFile(path, "old");
  Capture c;
  // A null stream fails, yet the file is already truncated to empty.
  auto status = c.utils->WriteFile(nullptr, path);
  ASSERT_FALSE(status);
  EXPECT_THAT(status, FailsWith(::testing::HasSubstr("not a readable, closeable stream")));
  EXPECT_EQ(pn::testing::ReadFile(path), "");
}

TEST(WriteFile, CreatesMissingFilesWithReadWriteBitsAndReportsOpenErrors) {
  pn::testing::TempDir dir;
  std::istringstream in("x");
  Capture c;
  // Under a 022 umask the new file must end up 0644; the old mask is restored right after.
  mode_t old_mask = ::umask(022);
  ASSERT_TRUE(c.utils->WriteFile(&in, dir.File("new.txt")));
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  std::istringstream again("x");
  // A missing parent directory must fail with the system's error text.
  auto status = c.utils->WriteFile(&again, dir.File("missing/dir/file.txt"));
  ASSERT_FALSE(status);
  EXPECT_THAT(status, FailsWith(::testing::HasSubstr("No such file")));
}

}  // namespace
}  // namespace pn::output
