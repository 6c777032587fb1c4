#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "testing/process.h"
#include "trace/printer.h"

namespace pn::trace {
namespace {

using pn::testing::ReadFile;
using pn::testing::TempDir;

// Sends standard error to a file while alive.
class CaptureStderr {
 public:
  CaptureStderr() : path_(dir_.File("stderr")) {
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~CaptureStderr() { Restore(); }
  std::string Text() {
    Restore();
    return ReadFile(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  TempDir dir_;
  std::string path_;
  int saved_ = -1;
};

TEST(NewLogger, ChoosesDestinationFromTheSetting) {
  TempDir dir;
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  struct Case {
    const char* setting;
    bool to_stderr;
    const char* file;  // file written in the current folder, or null
  };
  const Case cases[] = {
      {"TRUE", true, nullptr}, {"true", true, nullptr},   {"False", false, nullptr},
      {"", false, nullptr},    {" true", false, " true"}, {"Trace.LOG", false, "Trace.LOG"},
  };
  for (const auto& c : cases) {
    CaptureStderr err;
    NewLogger(c.setting)->Println({"hello", 42});
    EXPECT_EQ(err.Text(), c.to_stderr ? "hello 42\n" : "") << "[" << c.setting << "]";
    if (c.file) {
      EXPECT_EQ(ReadFile(dir.File(c.file)), "hello 42\n") << c.setting;
    }
  }
  ASSERT_EQ(chdir(old_cwd), 0);
}

TEST(NewLogger, AppendsToAPrivateFileAndFallsBackToStderr) {
  TempDir dir;
  std::string path = dir.File("trace.log");
  pn::testing::WriteFile(path, "earlier\n");
  NewLogger(path)->Printf("%s=%d", {"a", 1});
  NewLogger(path)->Print({"no newline twice\n"});
  EXPECT_EQ(ReadFile(path), "earlier\na=1\nno newline twice\n");

  std::string fresh = dir.File("fresh.log");
  NewLogger(fresh)->Print({"x"});
  struct stat st {};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string missing = dir.File("no/such/dir/trace.log");
  CaptureStderr err;
  auto logger = NewLogger(missing);
  logger->Println({"still traced"});
  EXPECT_EQ(err.Text(), "An error occurred when creating log file '" + missing + "':\nopen " + missing +
                            ": no such file or directory\n\nstill traced\n");
}

TEST(LoggerImpl, FormatsLikeAPlainPrint) {
  TempDir dir;
  std::string path = dir.File("t");
  auto logger = NewFileLogger(path);
  logger->Print({"a", 1, 2, "b", true, 3.5});
  logger->Println({"a", 1, "b"});
  logger->Printf("100%% of %v in %.0fms", {"x", 12.6});
  logger->Printf("no arguments %d");
  ASSERT_TRUE(logger->Close());
  logger->Print({"after close is ignored"});
  EXPECT_EQ(ReadFile(path), "a1 2btrue 3.5\na 1 b\n100% of x in 13ms\nno arguments %!d(MISSING)\n");
}

// Commands start the trace again on the way, also while other threads
// write through it (a parallel send resolving its instance afresh): the log
// of an unchanged setting must stay the one they hold, and stay open.
TEST(StartLogger, KeepsTheLogOfTheSameSettingWhileOthersWrite) {
  TempDir dir;
  std::string first = dir.File("first.log"), second = dir.File("second.log");
  auto saved = Logger;
  StartLogger(first);
  auto started = Logger;
  std::thread writer([] {
    for (int i = 0; i < 300; ++i) Logger->Println({"line", i});
  });
  for (int i = 0; i < 300; ++i) StartLogger(first);
  writer.join();
  EXPECT_EQ(Logger, started);
  std::string text = ReadFile(first);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 300);
  StartLogger(second);
  EXPECT_NE(Logger, started);
  Logger->Print({"moved"});
  EXPECT_EQ(ReadFile(second), "moved\n");
  Logger = saved;
}

}  // namespace
}  // namespace pn::trace
