#pragma once
// Test helper: file permissions do not bind root. When the tests run as root,
// AsUnprivileged hands the given directory to the user "nobody" and runs the
// body in a forked child under that user; otherwise it runs the body as is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace pn::testing {

inline constexpr uid_t kNobody = 65534;

inline void HandOver(const std::string& dir) {
  namespace fs = std::filesystem;
  if (lchown(dir.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << dir;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << entry.path();
}

inline void AsUnprivileged(const std::string& dir, const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return;
  }
  HandOver(dir);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
    body();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unprivileged part failed, status " << status;
  // Give the directory back so that it can be cleaned up.
  if (lchown(dir.c_str(), 0, 0) != 0) ADD_FAILURE() << "chown back " << dir;
}

}  // namespace pn::testing
