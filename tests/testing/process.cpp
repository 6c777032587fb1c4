/*
 * Spawns a child with piped standard streams and a merged environment, feeds it input and gathers
 * its output under a deadline, then reaps it for exit status and peak memory. Helpers locate the
 * build folders and tools, and manage temporary folders and whole files.
 */
#include "testing/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pn::testing {
namespace fs = std::filesystem;

namespace {

// Copies the inherited environment into a sorted map, then applies the overrides: a value
// replaces, nullopt removes, e.g. {PATH: nullopt} drops PATH. Entries lacking '=' are skipped.
std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : options.env) {
    if (value)
      env[name] = *value;
    else
      env.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// The pointers point into `strings`, which must outlive the result unchanged; the final nullptr
// ends the array.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the parent's ends out of the child; the dup2 actions still give the child
  // inheritable copies on 0, 1 and 2.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  auto env_s = ChildEnvironment(options);
  auto argv = Pointers(argv_s);
  auto envp = Pointers(env_s);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Closing the child's ends here lets the reads below see end of file once the child exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  RunResult result;
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    result.err = std::strerror(rc);
    return result;
  }

  // Otherwise writing to a child that has stopped reading would kill the test process; the setting
  // is process-wide.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  if (options.input.empty()) close(in[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  bool out_open = true, err_open = true, in_open = !options.input.empty();
  while (out_open || err_open) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    if (!out_open) fds[0].fd = -1;
    if (!err_open) fds[1].fd = -1;
    if (!in_open) fds[2].fd = -1;
    // A failed poll, e.g. one interrupted by a signal, just retries with the time left recomputed.
    if (poll(fds, 3, static_cast<int>(left)) < 0) continue;
    char buf[65536];
    // A read of zero bytes or an error marks that stream finished; the loop ends when both are.
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      } else {
        (i == 0 ? out_open : err_open) = false;
      }
    }
    if (in_open && fds[2].revents) {
      ssize_t n = write(in[1], options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Input goes in pieces as the pipe takes it; after the last byte or a failed write, closing
      // gives the child end of file.
      if (n <= 0 || written == options.input.size()) {
        close(in[1]);
        in_open = false;
      }
    }
  }
  if (in_open) close(in[1]);
  close(out[0]);
  close(err[0]);
  int wstatus = 0;
  rusage usage{};
  // Reaping even after a timeout kill avoids a zombie; ru_maxrss is in KiB on Linux.
  wait4(pid, &wstatus, 0, &usage);
  result.max_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.status = 128 + WTERMSIG(wstatus);
  return result;
}

std::string BuildDir() {
  const char* dir = std::getenv("PN_BUILD_DIR");
  return dir ? dir : PN_DEFAULT_BUILD_DIR;
}

std::string SourceDir() {
  const char* dir = std::getenv("PN_SOURCE_DIR");
  return dir ? dir : PN_DEFAULT_SOURCE_DIR;
}

std::string PluginPath() { return BuildDir() + "/push-notifications"; }

std::string ToolPath(const std::string& name) { return BuildDir() + "/tools/" + name + "/" + name; }

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "pn-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner permissions go back onto the top folder first, so one a test made read-only can still be
  // emptied.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // A missing file gives an empty string, not an error.
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace pn::testing
