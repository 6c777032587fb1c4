/*
 * Reads one line of user input, either through a stream or straight from a file descriptor, and
 * can read it with echo off. ReadHiddenLine uses HiddenInputGuard to turn echo off and route
 * SIGINT, SIGTERM and SIGHUP into a self-pipe, so poll wakes on either input or a signal. The
 * guard's destructor puts everything back before an interrupted read exits with code 2.
 */
#include "terminal/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "base/exit.h"
#include "base/strings.h"
#include "terminal/prompt.h"

namespace pn::terminal {
namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the signal handler, read by the hidden-input loop.
int signal_pipe_write = -1;

// Runs as a signal handler, so it only writes one byte to the pipe and restores errno, which write
// may change.
void OnSignal(int) {
  int saved = errno;
  char byte = 1;
  [[maybe_unused]] auto n = write(signal_pipe_write, &byte, 1);
  errno = saved;
}

// While alive: echo off on the terminal and the signals routed into a pipe.
// Everything is put back on destruction.
class HiddenInputGuard {
 public:
  explicit HiddenInputGuard(int fd) : fd_(fd) {
    // If either step fails, nothing is changed and the destructor does nothing; the caller then
    // reads without hiding.
    ok_ = tcgetattr(fd_, &saved_) == 0 && pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0;
    if (!ok_) return;
    termios hidden = saved_;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Line editing and signal keys stay on, and CR is mapped to '\n' so Enter ends the line.
    hidden.c_lflag |= ICANON | ISIG;
    hidden.c_iflag |= ICRNL;
    signal_pipe_write = pipe_[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) sigaction(kWatchedSignals[i], &action, &old_[i]);
    tcsetattr(fd_, TCSANOW, &hidden);
  }
  ~HiddenInputGuard() {
    if (!ok_) return;
    tcsetattr(fd_, TCSANOW, &saved_);
    for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) sigaction(kWatchedSignals[i], &old_[i], nullptr);
    signal_pipe_write = -1;
    close(pipe_[0]);
    close(pipe_[1]);
  }
  HiddenInputGuard(const HiddenInputGuard&) = delete;
  HiddenInputGuard& operator=(const HiddenInputGuard&) = delete;

  bool ok() const { return ok_; }
  int signal_fd() const { return pipe_[0]; }

 private:
  int fd_;
  bool ok_ = false;
  termios saved_{};
  int pipe_[2] = {-1, -1};
  struct sigaction old_[std::size(kWatchedSignals)]{};
};

pn::Result<std::string> ReadLineFd(int fd) {
  std::string line;
  while (true) {
    char c;
    // Reads one byte at a time so nothing after the newline is taken from the descriptor. At end
    // of input a partial line is dropped and "EOF" is returned.
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return pn::Fail(std::strerror(errno));
    if (n == 0) return pn::Fail("EOF");
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

int InputFd(std::istream& in) {
  if (&in == &std::cin) return STDIN_FILENO;
  // -1 means no known descriptor, and ReadLine then reads through the stream.
  if (auto* fd_in = dynamic_cast<FdInputStream*>(&in)) return fd_in->fd();
  return -1;
}

bool IsTerminal(int fd) { return fd >= 0 && isatty(fd) == 1; }

pn::Result<std::string> ReadLine(std::istream& in) {
  int fd = InputFd(in);
  if (fd >= 0) {
    PN_TRY(std::string line, ReadLineFd(fd));
    return std::string(Trim(line));
  }
  std::string line;
  char c;
  while (in.get(c)) {
    if (c == '\n') return std::string(Trim(line));
    line += c;
  }
  if (in.eof()) return pn::Fail("EOF");
  return pn::Fail("read error");
}

pn::Result<std::string> ReadHiddenLine(int fd) {
  bool interrupted = false;
  pn::Result<std::string> result = pn::Fail("EOF");
  {
    HiddenInputGuard guard(fd);
    if (!guard.ok()) return ReadLineFd(fd);
    std::string line;
    while (true) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {guard.signal_fd(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        result = pn::Fail(std::strerror(errno));
        break;
      }
      // The signal pipe is checked before input, so an interrupt wins even when a key is waiting.
      if (fds[1].revents & POLLIN) {
        interrupted = true;
        break;
      }
      if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char c;
      ssize_t n = read(fd, &c, 1);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) {
        result = pn::Fail(std::strerror(errno));
        break;
      }
      if (n == 0) break;  // end of input
      if (c == '\n') {
        result = line;
        break;
      }
      line += c;
    }
  }  // the terminal's mode is restored here
  // Exit runs only after the guard's scope ends, so echo is back on before the process leaves.
  if (interrupted) pn::Exit(2);
  return result;
}

}  // namespace pn::terminal
