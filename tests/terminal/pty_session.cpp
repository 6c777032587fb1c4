/*
 * Starts a program on a new pseudo-terminal and lets a test read its output, type keys and collect
 * its exit status. The constructor forks, and the child makes the terminal its controlling
 * terminal and its standard streams before exec. The parent keeps both ends of the terminal. Every
 * read appends to screen_, so WaitFor, Wait and screen() all see the same growing text. Wait
 * records the status once the child is reaped, and the destructor uses that record to decide
 * whether the program still needs killing.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace pn::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps at zero, so callers can test for expiry and pass the rest straight to poll as a
// non-negative timeout.
int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::optional<std::string>>& env) {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  // Close-on-exec keeps the master end out of the executed program.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // A new session with the slave as controlling terminal makes a Ctrl-C typed on the master
    // raise SIGINT in the child.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    if (slave_ > 2) close(slave_);
    // Environment changes happen only in the child after fork, so the test process's own
    // environment stays untouched.
    for (const auto& [name, value] : env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv failed; _exit skips the atexit handlers and stream flushes the child
    // inherited through fork.
    _exit(127);
  }
}

PtySession::~PtySession() {
  // status_ stays negative until Wait reaps the child, so only an unreaped program is killed and
  // reaped here.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
  close(slave_);
}

bool PtySession::ReadAvailable(int timeout_ms) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return false;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  screen_.append(buffer, n);
  return true;
}

void PtySession::Signal(int signal) { kill(pid_, signal); }

bool PtySession::WaitFor(const std::string& text, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (screen_.find(text) == std::string::npos) {
    if (MillisLeft(deadline) == 0) return false;
    // Reads in slices of at most 100 ms, so a deadline of 20 ms gives a single read attempt of up
    // to 20 ms.
    ReadAvailable(std::min(MillisLeft(deadline), 100));
  }
  return true;
}

void PtySession::Type(const std::string& keys) {
  for (std::size_t done = 0; done < keys.size();) {
    ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n <= 0) throw std::runtime_error("write to terminal");
    done += n;
  }
}

int PtySession::Wait(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (status_ < 0) {
    int raw = 0;
    pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // A normal exit gives its code; a death by signal gives 128 plus the signal number, so
      // SIGKILL (9) yields 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    if (MillisLeft(deadline) == 0) return -1;
    ReadAvailable(std::min(MillisLeft(deadline), 50));
  }
  // Drains whatever is already buffered without waiting, so screen() holds the program's last
  // output.
  while (ReadAvailable(0)) {
  }
  return status_;
}

termios PtySession::Mode() const {
  termios mode{};
  // Attributes are read through the parent's copy of the slave end, which shows the mode the
  // program set.
  tcgetattr(slave_, &mode);
  return mode;
}

}  // namespace pn::testing
