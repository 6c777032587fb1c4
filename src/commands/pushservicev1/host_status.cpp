// `message get` asks the host tool for the delivery status: the host runs
// this plug-in's hidden message-status command with the same session.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands/pushservicev1/runners.h"

extern char** environ;

namespace pn::commands::pushservicev1 {
namespace {

constexpr const char* kHostTool = "orbit";

std::string Trim(const std::string& s) {
  const char* blanks = " \t\n\r\v\f";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Runs `argv` found on the search path, no shell; its standard output is
// captured and its standard error discarded.
Result<std::string> Capture(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    if (rc == ENOENT) return Fail(std::string("exec: \"") + args[0] + "\": executable file not found in $PATH");
    return Fail(std::string("fork/exec ") + args[0] + ": " + std::strerror(rc));
  }
  std::string captured;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n > 0) {
      captured.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return Fail(std::string("signal: ") + strsignal(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) return Fail("exit status " + std::to_string(WEXITSTATUS(status)));
  return captured;
}

}  // namespace

Result<std::string> MessageStatusFromHost(const std::string& messageID) {
  PN_TRY(std::string output, Capture({kHostTool, "pn", "message", "message-status", "--message_id=" + messageID}));
  if (output.size() < 10) return std::string();
  return Trim(output.substr(10));
}

}  // namespace pn::commands::pushservicev1
