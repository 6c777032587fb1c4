/*
 * Repeatedly forks a child that saves in a loop, then waits for a pipe byte showing that the first
 * save ended. It then sleeps a random few milliseconds, kills the child with SIGKILL, reaps it and
 * runs the caller's check.
 */
#include "testing/kill_loop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace pn::testing {

void KillDuringSaves(int rounds, const std::function<void(long)>& save, const std::function<void()>& check) {
  // A fixed seed, so the kill delays of 0 to 3999 microseconds repeat from run to run.
  std::mt19937 rng(777);
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      for (long n = 0;; ++n) {
        save(n);
        if (n == 0 && write(fds[1], ".", 1) != 1) _exit(3);
      }
    }
    close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 10000), 1) << "the child did not start saving";
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    check();
    // HasFailure also sees failures raised inside check, so the first broken round ends the loop.
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace pn::testing
