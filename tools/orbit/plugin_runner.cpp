/*
 * Starts plug-ins in two ways. For a command, ExecPlugin replaces this process through execv, so
 * the plug-in keeps the user's standard streams and environment. For metadata, ReadMetadata spawns
 * "PROGRAM SendMetadata" in its own process group, with input from /dev/null and output into a
 * pipe. One deadline bounds both the reading and the waiting, and the whole group is killed when
 * it passes. Only an exit status of 0 and a JSON object are accepted.
 */
#include "plugin_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "base/json/parse.h"
#include "base/settings.h"

extern char** environ;

namespace pn::orbit {
namespace {

constexpr std::size_t kMaxMetadata = 1 << 20;

// The pointers refer into the strings of `args`, which must stay alive and unchanged while the
// result is in use.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

// Starts `args` in a process group of its own with standard input from
// /dev/null and standard output into `out_fd`.
Result<pid_t> SpawnQuiet(std::vector<std::string> args, int out_fd) {
  auto argv = Argv(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A process group of 0 makes the child lead a new group whose ID is its PID, so kill(-pid) also
  // reaches anything it starts.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno. argv[0] is used as a path and
  // is not searched for in PATH.
  if (rc != 0) return Fail("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

// Reads `fd` until end of file; false when the deadline passes or the
// output grows past the limit first.
bool ReadBounded(int fd, std::chrono::steady_clock::time_point deadline, std::string& text, std::string& why) {
  char buf[4096];
  for (;;) {
    // The time left is recomputed on each pass, so every poll waits only up to the shared
    // deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      why = "it did not answer in time";
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes is end of file: every writer, the child included, has closed its end of
    // the pipe.
    if (n <= 0) return true;
    text.append(buf, static_cast<std::size_t>(n));
    // The check follows the append, so up to one buffer more than 1 MiB (1048576 bytes) can be
    // held before the answer is refused.
    if (text.size() > kMaxMetadata) {
      why = "its answer is larger than 1 MiB";
      return false;
    }
  }
}

// Waits for `pid` until the deadline; then kills its process group. The
// exit status, or nullopt when it had to be killed.
std::optional<int> WaitBounded(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  for (;;) {
    // WNOHANG with a 10 ms sleep lets the deadline be checked between tries.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return status;
    if (std::chrono::steady_clock::now() >= deadline) break;
    ::usleep(10000);
  }
  ::kill(-pid, SIGKILL);
  // After SIGKILL a blocking wait reaps the child, so no zombie is left behind.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::nullopt;
}

}  // namespace

Error ExecPlugin(const std::string& program, const std::vector<std::string>& words) {
  std::vector<std::string> args{program};
  args.insert(args.end(), words.begin(), words.end());
  auto argv = Argv(args);
  ::execv(argv[0], argv.data());
  return Error("cannot start the plug-in " + program + ": " + std::strerror(errno));
}

int MetadataTimeoutMs() {
  std::string text = Setting("ORBIT_PLUGIN_TIMEOUT", "10");
  char* end = nullptr;
  long seconds = std::strtol(text.c_str(), &end, 10);
  // "30" gives 30000 ms, while "abc", "5s", "0" and "4000" give the 10000 default. The 3600 s cap
  // keeps the product well inside int.
  if (end == text.c_str() || *end != '\0' || seconds <= 0 || seconds > 3600) seconds = 10;
  return static_cast<int>(seconds * 1000);
}

Result<json::Value> ReadMetadata(const std::string& program, int timeout_ms) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  auto pid = SpawnQuiet({program, "SendMetadata"}, out[1]);
  ::close(out[1]);
  if (!pid) {
    ::close(out[0]);
    return Fail(pid.error());
  }
  std::string text, why;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool complete = ReadBounded(out[0], deadline, text, why);
  ::close(out[0]);
  // On a refused answer the group is killed first, so WaitBounded reaps the child at once instead
  // of waiting out the deadline.
  if (!complete) ::kill(-*pid, SIGKILL);
  // The wait shares the read deadline, so a child that closes its output but keeps running gets
  // only the time that is left.
  std::optional<int> ended = WaitBounded(*pid, deadline);
  if (!complete) return Fail(why);
  if (!ended) return Fail("it did not end in time");
  int status = *ended;
  if (WIFSIGNALED(status)) return Fail("it was ended by signal " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) return Fail("it ended with exit status " + std::to_string(WEXITSTATUS(status)));
  auto metadata = json::Parse(text);
  if (!metadata) return Fail("its answer is not JSON: " + metadata.error().message());
  if (!metadata->is_object()) return Fail("its answer is not a JSON object");
  return *metadata;
}

}  // namespace pn::orbit
