/*
 * Launches the sandbox server as a child with a fresh state folder, learns its port from the first
 * line it prints, and on destruction stops it and removes the folder. The other methods work
 * through files the server keeps in that folder, and send fault rules to it with curl.
 */
#include "testing/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/json/parse.h"
#include "testing/process.h"

namespace pn::testing {
namespace fs = std::filesystem;

namespace {

constexpr int kStartTimeoutMs = 30000;

// Reads the "listening on https://127.0.0.1:PORT" line; 0 when it does not
// come in time.
int ReadPort(int fd) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  // Reads pile up until a newline, under one deadline for all polls; a read of 0 means the child
  // closed stdout or exited first.
  while (line.find('\n') == std::string::npos) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return 0;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return 0;
    line.append(buf, static_cast<std::size_t>(n));
  }
  line.resize(line.find('\n'));
  auto colon = line.rfind(':');
  if (line.find("listening on") == std::string::npos || colon == std::string::npos) return 0;
  return std::atoi(line.c_str() + colon + 1);
}

// After SIGTERM the child gets five seconds, polled every 10 ms, before SIGKILL; each path reaps
// it.
void Stop(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

Sandbox::Sandbox(SandboxOptions options, const std::vector<std::string>& extra_args) {
  std::string templ = (fs::temp_directory_path() / "pn-sandbox-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("sandbox: mkdtemp failed");
  state_dir_ = templ;
  std::vector<std::string> args{options.program.empty() ? ToolPath("orbit-sandbox") : options.program,
                                "--state-dir",
                                state_dir_,
                                "--port",
                                "0",
                                "--exit-after",
                                std::to_string(options.exit_after_seconds)};
  if (!options.seed_json.empty()) {
    WriteFile(state_dir_ + "/seed.json", options.seed_json);
    args.insert(args.end(), {"--seed", state_dir_ + "/seed.json"});
  }
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  // argv is built before fork so the child need not allocate between fork and exec.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string log = state_dir_ + "/sandbox.log";

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("sandbox: pipe failed");
  // Taken before fork, so a child orphaned before PR_SET_PDEATHSIG took hold sees a different
  // parent and exits instead of outliving the test.
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    // Stdout carries the port line through the pipe; stderr goes to the log, read back as the
    // reason if startup fails.
    int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out[1], 1);
    if (err >= 0) dup2(err, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Closed in the parent so ReadPort sees end of file when the child dies; needed even when fork
  // failed.
  close(out[1]);
  if (pid_ < 0) {
    close(out[0]);
    throw std::runtime_error("sandbox: fork failed");
  }
  port_ = ReadPort(out[0]);
  close(out[0]);
  // Cleanup happens here because a constructor that throws gets no destructor call.
  if (port_ <= 0) {
    Stop(pid_);
    std::string why = ReadFile(log);
    std::error_code ec;
    fs::remove_all(state_dir_, ec);
    throw std::runtime_error("sandbox did not start (" + args[0] + "): " + why);
  }
}

Sandbox::~Sandbox() {
  Stop(pid_);
  std::error_code ec;
  fs::remove_all(state_dir_, ec);
}

std::string Sandbox::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string Sandbox::ca_file() const { return state_dir_ + "/ca.pem"; }

std::map<std::string, std::string> Sandbox::Env() const {
  std::string suffix = ".localhost:" + std::to_string(port_);
  return {{"SSL_CERT_FILE", ca_file()},
          {"PN_RC_HOST_LABEL", ""},
          {"PN_IAM_TOKEN_URL", url() + "/identity/token"},
          {"PN_STAGING_IAM_TOKEN_URL", url() + "/identity/token"},
          {"PN_PUSH_HOST_SUFFIX", suffix},
          {"PN_STAGING_PUSH_HOST_SUFFIX", suffix},
          {"IAM_ENDPOINT", url()}};
}

json::Value Sandbox::Requests() const {
  // The sandbox writes each request's line before it replies, so every
  // request whose reply a client has seen is here.
  std::istringstream lines(ReadFile(state_dir_ + "/requests.jsonl"));
  json::Array out;
  for (std::string line; std::getline(lines, line);)
    if (auto entry = json::Parse(line)) out.push_back(std::move(*entry));
  return json::Value(std::move(out));
}

void Sandbox::SetFaults(const std::string& rules_json) const {
  std::string header = state_dir_ + "/control-header";
  std::string rules = state_dir_ + "/faults.json";
  // The control token travels in a header file passed with @, so it never appears on curl's
  // command line.
  WriteFile(header, "X-Sandbox-Control: " + ReadFile(state_dir_ + "/control-token"));
  WriteFile(rules, rules_json);
  auto r = Run("curl", {"-sS", "--fail-with-body", "--cacert", ca_file(), "-X", "PUT", "-H", "@" + header, "-H",
                        "Content-Type: application/json", "--data-binary", "@" + rules, url() + "/__sandbox/faults"});
  // --fail-with-body makes curl exit non-zero on an HTTP error but still print the reply, which is
  // quoted in the message.
  if (r.status != 0) throw std::runtime_error("sandbox refused the fault rules: " + r.out + r.err);
}

}  // namespace pn::testing
