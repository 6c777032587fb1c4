#include "commands/pushservicev1/host_status.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/strings.h"
#include "terminal/colors.h"

extern char** environ;

namespace pn::commands::pushservicev1 {
namespace {

constexpr const char* kHostTool = "orbit";

// Where the child's trace goes when this command traces to standard error:
// this process's standard error, handed to the child under this number, so
// that its trace lines show and the rest of its standard error does not.
constexpr int kTraceFd = 3;

bool TracesToStandardError() {
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TRACE=", 6) == 0) return AsciiLower(*e + 6) == "true";
  return false;
}

// This process's environment with colours switched off (the status is cut
// from the child's table by position, so it must be plain text) and the
// instance this command acts on, whatever named it.
std::vector<std::string> ChildEnvironment(const std::string& instanceName) {
  std::vector<std::string> env;
  const bool trace_here = TracesToStandardError();
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "ORBIT_COLOR=", 12) != 0 && std::strncmp(*e, "PN_INSTANCE=", 12) != 0 &&
        !(trace_here && std::strncmp(*e, "ORBIT_TRACE=", 12) == 0))
      env.emplace_back(*e);
  env.emplace_back("ORBIT_COLOR=false");
  if (trace_here) env.emplace_back("ORBIT_TRACE=/dev/fd/" + std::to_string(kTraceFd));
  if (!instanceName.empty()) env.emplace_back("PN_INSTANCE=" + instanceName);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Runs `argv` found on the search path, no shell; its standard output is
// captured and its standard error discarded (its trace kept, kTraceFd).
Result<std::string> Capture(std::vector<std::string> args, std::vector<std::string> env_texts) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, kTraceFd);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> env = Pointers(env_texts);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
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

Result<std::string> MessageStatusFromHost(const std::string& messageID, const std::string& instanceName) {
  PN_TRY(std::string captured, Capture({kHostTool, "pn", "message", "message-status", "--message_id=" + messageID},
                                       ChildEnvironment(instanceName)));
  // A host tool that colours its output whatever the environment says.
  std::string output = terminal::Decolorize(captured);
  if (output.size() < 10) return std::string();
  return std::string(Trim(std::string_view(output).substr(10)));
}

}  // namespace pn::commands::pushservicev1
