// Campaigns at full size, with the release builds of the plug-in and the
// stand-in (a sanitizer build cannot hold the memory bound, and is far too
// slow at this size): a million short messages and a body over 256 MiB in
// constant memory, a journaled campaign killed half-way and run again, and
// the progress a CI log sees. Bodies are generated here, never kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "commands/message_e2e_fixture.h"
#include "testing/process.h"
#include "testing/sandbox.h"

namespace pn::testing {
namespace {

namespace fs = std::filesystem;

constexpr long kMaxPeakKiB = 64 * 1024;

std::string ReleaseDir() {
  const char* dir = std::getenv("PN_RELEASE_BUILD_DIR");
  return dir && *dir ? dir : SourceDir() + "/build-release";
}

// The release plug-in and stand-in, or a skip when they were not built.
bool ReleaseBuilt() {
  return fs::exists(ReleaseDir() + "/push-notifications") &&
         fs::exists(ReleaseDir() + "/tools/orbit-sandbox/orbit-sandbox");
}

// A logged-in host configuration and a work folder naming the instance,
// against a release stand-in.
class Campaign : public e2e::Session {
 public:
  explicit Campaign(const std::vector<std::string>& sandbox_args = {})
      : e2e::Session({.exit_after_seconds = 600, .program = ReleaseDir() + "/tools/orbit-sandbox/orbit-sandbox"},
                     sandbox_args) {}
};

struct Child {
  int status = -1;    // exit status, or 128 + signal
  long peak_kib = 0;  // ru_maxrss as wait4 reports it
  std::string err;
};

// Runs the release plug-in with `args` in the campaign's folder, standard
// output to `out_file`, bounded in time. `kill_when`, polled meanwhile, ends
// it with SIGKILL once it says so.
Child RunPlugin(const Campaign& c, const std::vector<std::string>& args, const std::string& out_file,
                const std::map<std::string, std::string>& extra_env = {},
                const std::function<bool()>& kill_when = nullptr) {
  RunOptions o = c.Options();
  std::string program = ReleaseDir() + "/push-notifications";
  std::string err_file = c.work().File("stderr.txt");
  // The plug-in is started by a small shell, not forked from this process:
  // a forked child's ru_maxrss counts the pages it shared with its parent
  // before exec. The shell hands its pid over and ends; this process,
  // marked as the reaper of orphans, then waits for the plug-in itself.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  int pids[2];
  if (pipe(pids) != 0) throw std::runtime_error("pipe failed");
  pid_t shell = fork();
  if (shell == 0) {
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    dup2(pids[1], 3);
    if (chdir(o.cwd.c_str()) != 0) _exit(127);
    for (const auto& [name, value] : o.env) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    for (const auto& [name, value] : extra_env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<const char*> argv{"sh", "-c", "\"$@\" 3>&- & echo $! >&3", "sh", program.c_str()};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execv("/bin/sh", const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(pids[1]);
  char text[32] = {};
  ssize_t got = read(pids[0], text, sizeof text - 1);
  close(pids[0]);
  waitpid(shell, nullptr, 0);
  pid_t pid = got > 0 ? static_cast<pid_t>(std::atol(text)) : -1;
  if (pid <= 0) throw std::runtime_error("the plug-in did not start");
  Child child;
  rusage usage{};
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  for (;;) {
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline || (kill_when && kill_when())) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  child.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  child.peak_kib = usage.ru_maxrss;
  child.err = ReadFile(err_file);
  return child;
}

// A JSON Lines body of `count` short messages ("s" and the index).
void WriteShortBody(const std::string& path, std::size_t count) {
  std::ofstream out(path, std::ios::binary);
  char line[64];
  for (std::size_t i = 0; i < count; ++i) {
    int n = std::snprintf(line, sizeof line, "{\"message\":{\"alert\":\"s%07zu\"}}\n", i);
    out.write(line, n);
  }
}

// How often the stand-in received each short message, from its request log
// (bodies are logged as JSON strings, so their quotes come escaped), and
// whether each request held its messages in input order (requests in
// flight together are logged in the order they were served).
std::vector<int> Received(const Campaign& c, std::size_t count, bool& in_order) {
  std::vector<int> seen(count, 0);
  in_order = true;
  std::ifstream log(c.sandbox().state_dir() + "/requests.jsonl");
  constexpr std::string_view kMark = R"(alert\":\"s)";
  for (std::string line; std::getline(log, line);) {
    std::size_t last = 0;
    bool any = false;
    for (std::size_t at = line.find(kMark); at != std::string::npos; at = line.find(kMark, at + 1)) {
      std::size_t i = std::strtoul(line.c_str() + at + kMark.size(), nullptr, 10);
      if (i >= count) continue;
      ++seen[i];
      if (any && i != last + 1) in_order = false;
      last = i;
      any = true;
    }
  }
  return seen;
}

TEST(BulkCampaign, AMillionShortMessagesInConstantMemory) {
  if (!ReleaseBuilt()) GTEST_SKIP() << "no release build in " << ReleaseDir();
  constexpr std::size_t kCount = 1000000;
  Campaign c;
  WriteShortBody(c.work().File("body.jsonl"), kCount);
  // A short interval in place of ten seconds, so that the plain progress
  // line of a log shows up within the run.
  Child run = RunPlugin(c, {"ms", "send-in-bulk", "--body", "@body.jsonl"}, c.work().File("out.txt"),
                        {{"PN_BULK_PROGRESS_SECONDS", "0.05"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.peak_kib, kMaxPeakKiB);
  EXPECT_NE(run.err.find(" messages accepted, 0 failed, "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1000000 of 1000000 messages accepted in "), std::string::npos) << run.err;

  bool in_order = false;
  std::vector<int> seen = Received(c, kCount, in_order);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(kCount));
  EXPECT_TRUE(in_order);
  // One table row per message.
  std::ifstream out(c.work().File("out.txt"));
  std::size_t rows = 0;
  for (std::string line; std::getline(out, line);) rows += line.find("Accepted") != std::string::npos;
  EXPECT_EQ(rows, kCount);
}

TEST(BulkCampaign, ABodyOver256MiBInConstantMemory) {
  if (!ReleaseBuilt()) GTEST_SKIP() << "no release build in " << ReleaseDir();
  Campaign c({"--lean"});
  // Full-size messages: a long alert, settings and a target.
  std::string path = c.work().File("body.json");
  std::size_t count = 0, bytes = 0;
  {
    std::ofstream out(path, std::ios::binary);
    std::string padding(900, 'x');
    out << "[\n";
    for (; bytes < (257u << 20); ++count) {
      std::string entry = std::string(count ? ",\n" : "") + R"({"message":{"alert":"Alert )" + std::to_string(count) +
                          " " + padding + R"(","url":"https://example.com/)" + std::to_string(count) +
                          R"("},"settings":{"apns":{"badge":1,"sound":"s.wav","title":"T"},"gcm":{"priority":"high"}},)"
                          R"("target":{"deviceIds":["d1","d2"],"platforms":["A","G"]}})";
      out << entry;
      bytes += entry.size();
    }
    out << "\n]\n";
  }
  ASSERT_GT(fs::file_size(path), 256u << 20);
  Child run = RunPlugin(c, {"ms", "send-in-bulk", "--body", "@body.json"}, "/dev/null");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.peak_kib, kMaxPeakKiB);
  std::string total = std::to_string(count);
  EXPECT_NE(run.err.find(total + " of " + total + " messages accepted in "), std::string::npos) << run.err;
}

// The ranges "a-b, c" of the rerun's "possibly sent twice" lines, as a set.
std::set<std::size_t> NamedTwice(const std::string& err) {
  std::set<std::size_t> named;
  constexpr std::string_view kStart = "input positions ", kEnd = ", sent without an answer";
  for (std::size_t at = err.find(kStart); at != std::string::npos; at = err.find(kStart, at + 1)) {
    std::size_t end = err.find(kEnd, at);
    if (end == std::string::npos) break;
    std::istringstream ranges(err.substr(at + kStart.size(), end - at - kStart.size()));
    for (std::string r; std::getline(ranges, r, ',');) {
      std::size_t first = std::stoul(r), last = first;
      if (auto dash = r.find('-'); dash != std::string::npos) last = std::stoul(r.substr(dash + 1));
      for (std::size_t p = first; p <= last; ++p) named.insert(p - 1);  // from 1 to an index
    }
  }
  return named;
}

TEST(BulkCampaign, KilledHalfWayThenRunAgainWithItsJournal) {
  if (!ReleaseBuilt()) GTEST_SKIP() << "no release build in " << ReleaseDir();
  constexpr std::size_t kCount = 200000;
  Campaign c;
  WriteShortBody(c.work().File("body.jsonl"), kCount);
  std::vector<std::string> args{"ms",           "send-in-bulk", "--body",    "@body.jsonl",
                                "--batch-size", "2000",         "--journal", "campaign.journal"};
  std::string journal = c.work().File("campaign.journal");
  // Killed once the journal holds a few accepted batches, whatever else is
  // in flight or half-written at that moment.
  auto accepted_batches = [&] {
    std::ifstream in(journal);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.starts_with("A ");
    return n;
  };
  Child killed = RunPlugin(c, args, c.work().File("out1.txt"), {}, [&] { return accepted_batches() >= 10; });
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;

  Child again = RunPlugin(c, args, c.work().File("out2.txt"));
  ASSERT_EQ(again.status, 0) << again.err;
  // The complete result, as if one run had sent everything.
  std::ifstream out(c.work().File("out2.txt"));
  std::size_t rows = 0;
  for (std::string line; std::getline(out, line);) rows += line.find("Accepted") != std::string::npos;
  EXPECT_EQ(rows, kCount);

  bool in_order = false;
  std::vector<int> seen = Received(c, kCount, in_order);
  std::set<std::size_t> named = NamedTwice(again.err);
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_GE(seen[i], 1) << "message " << i << " never received";
    if (seen[i] > 1) {
      ASSERT_TRUE(named.contains(i)) << "message " << i << " received twice, not named: " << again.err;
    }
  }

  // A journal is bound to its body.
  WriteShortBody(c.work().File("other.jsonl"), 10);
  Child other =
      RunPlugin(c, {"ms", "send-in-bulk", "--body", "@other.jsonl", "--journal", "campaign.journal"}, "/dev/null");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("was written for another body"), std::string::npos) << other.err;
}

}  // namespace
}  // namespace pn::testing
