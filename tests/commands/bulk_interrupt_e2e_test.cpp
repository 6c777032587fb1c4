// A journaled campaign stopped by a signal half-way (the stand-in answering
// slowly): what was accepted is printed, the rest saved, one summary says
// what happened and how to go on, and the rerun completes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

std::string Entry(std::size_t i) { return R"({"message":{"alert":"m)" + std::to_string(i) + "\"}}"; }

std::string Body(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += Entry(i) + "\n";
  return text;
}

// How often the stand-in received each message (bulk requests not refused).
std::vector<int> Received(const Session& s, std::size_t count) {
  std::vector<int> seen(count, 0);
  const json::Value requests = s.sandbox().Requests();
  for (const auto& r : requests.items()) {
    if (!r.find("path")->text().ends_with("/messages/bulk")) continue;
    auto items = json::Parse(r.find("body")->text());
    if (!items || !items->is_array()) continue;
    for (const json::Value& m : items->items()) ++seen[std::stoul(m.find("message")->find("alert")->text().substr(1))];
  }
  return seen;
}

// The alerts' indexes in a JSON Lines file of entries.
std::set<std::size_t> IndexesIn(const std::string& path) {
  std::set<std::size_t> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    auto entry = json::Parse(line);
    if (entry) out.insert(std::stoul(entry->find("message")->find("alert")->text().substr(1)));
  }
  return out;
}

std::size_t Lines(const std::string& path, std::string_view prefix) {
  std::ifstream in(path);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.starts_with(prefix);
  return n;
}

struct Stopped {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs the plug-in in the session's folder and sends it `signal` once
// `when` says so; bounded in time.
Stopped RunAndSignal(const Session& s, const std::vector<std::string>& args, int signal,
                     const std::function<bool()>& when) {
  RunOptions o = s.Options();
  std::string out_file = s.work().File("stdout.txt"), err_file = s.work().File("stderr.txt");
  std::string program = PluginPath();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(o.cwd.c_str()) != 0) _exit(127);
    for (const auto& [name, value] : o.env) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  bool sent = false;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (!sent && when()) {
      kill(pid, signal);
      sent = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadFile(out_file), ReadFile(err_file)};
}

struct SignalCase {
  int signal;
  int status;
  bool slow_batch;  // one batch answers after the grace: cut off in flight
};

class Interrupted : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Interrupted, SaysWhatWasDoneAndTheRerunCompletes) {
  constexpr std::size_t kCount = 200;
  const SignalCase c = GetParam();
  Session s;
  WriteFile(s.work().File("camp.jsonl"), Body(kCount));
  // Every batch answers slowly; the one holding m50 (entries 51-60) after
  // the grace of ten seconds.
  std::string rules = R"([{"path":"/velora/*","body_contains":"\"m50\"","delay_ms":20000},)"
                      R"({"path":"/velora/*","delay_ms":300}])";
  s.sandbox().SetFaults(c.slow_batch ? rules : R"([{"path":"/velora/*","delay_ms":300}])");
  std::vector<std::string> args{
      "ms",        "send-in-bulk", "--body",   "@camp.jsonl", "--batch-size",  "10",         "--parallel", "2",
      "--journal", "camp.journal", "--output", "json",        "--save-failed", "retry.jsonl"};
  std::string journal = s.work().File("camp.journal");
  auto run = RunAndSignal(s, args, c.signal, [&] { return Lines(journal, "A ") >= 6; });
  ASSERT_EQ(run.status, c.status) << run.err;

  // Standard output: a complete document of the accepted answers, in input
  // order; the saved file: every other entry, those the stand-in never got
  // and those cut off in flight.
  json::Value doc = JsonOutput(run.out);
  std::vector<std::size_t> printed;
  for (const json::Value& answer : doc.items())
    printed.push_back(std::stoul(answer.find("message")->find("alert")->text().substr(1)));
  EXPECT_TRUE(std::is_sorted(printed.begin(), printed.end()));
  std::size_t accepted = printed.size();
  std::vector<int> seen = Received(s, kCount);
  std::set<std::size_t> expected_saved;
  for (std::size_t i = 0; i < kCount; ++i)
    if (seen[i] == 0 || (c.slow_batch && i >= 50 && i < 60)) expected_saved.insert(i);
  EXPECT_EQ(IndexesIn(s.work().File("retry.jsonl")), expected_saved);
  std::set<std::size_t> all(printed.begin(), printed.end());
  all.insert(expected_saved.begin(), expected_saved.end());
  EXPECT_EQ(all.size(), kCount);
  EXPECT_EQ(accepted + expected_saved.size(), kCount);

  // One summary whose counts add up, then how to go on.
  std::string maybe = c.slow_batch ? "; entries 51-60 may have been sent (their answer did not arrive)" : "";
  std::string summary = "Interrupted: " + std::to_string(accepted) + " of 200 messages accepted; " +
                        std::to_string(kCount - accepted - (c.slow_batch ? 10 : 0)) + " not sent" + maybe + "\n";
  EXPECT_NE(run.err.find(summary), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("To go on, run the same command again: the journal camp.journal lets it send only the "
                         "rest.\n"),
            std::string::npos)
      << run.err;

  // The rerun with the journal completes: every message stored at least once.
  s.sandbox().SetFaults("[]");
  auto again = s.Pn(args);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(JsonOutput(again.out).items().size(), kCount);
  seen = Received(s, kCount);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
  EXPECT_NE(access(s.work().File("retry.jsonl").c_str(), F_OK), 0);  // nothing left to send
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SignalCase{SIGINT, 130, true}, SignalCase{SIGTERM, 143, false},
                                           SignalCase{SIGHUP, 129, false}),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param.signal)); });

}  // namespace
}  // namespace pn::testing::e2e
