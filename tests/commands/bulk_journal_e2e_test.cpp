// The journal of a campaign against the stand-in: bound to its instance,
// refused when written by an earlier version, read by --dry-run without a
// change, and naming every message possibly sent twice across several
// runs cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "base/json/write.h"
#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

// Each entry's alert is "m" followed by its index, so the index can be read back with substr(1);
// Body(3) gives three lines with alerts m0, m1 and m2.
std::string Body(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += R"({"message":{"alert":"m)" + std::to_string(i) + "\"}}\n";
  return text;
}

// How often the stand-in received each message.
std::vector<int> Received(const Session& s, std::size_t count) {
  std::vector<int> seen(count, 0);
  const json::Value requests = s.sandbox().Requests();
  for (const auto& r : requests.items()) {
    // Only bulk requests count; requests on any other path, such as the token exchange, are
    // skipped.
    if (!r.find("path")->text().ends_with("/messages/bulk")) continue;
    auto items = json::Parse(r.find("body")->text());
    // A body that does not parse as a JSON array adds nothing to the counts.
    if (!items || !items->is_array()) continue;
    for (const json::Value& m : items->items()) ++seen[std::stoul(m.find("message")->find("alert")->text().substr(1))];
  }
  return seen;
}

std::size_t BulkRequests(const Session& s) {
  std::size_t n = 0;
  for (const std::string& r : s.PushRequests()) n += r.ends_with("/messages/bulk");
  return n;
}

// With a batch size of 3, a body of 9 entries makes 3 requests, the figure the dry runs below
// expect.
const std::vector<std::string> kArgs{"ms", "send-in-bulk", "--body",      "@camp.jsonl", "--batch-size",
                                     "3",  "--journal",    "camp.journal"};

// Takes args by value, so kArgs itself is never extended.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(BulkJournal, BoundToItsInstanceAndVersion) {
  Session s;
  WriteFile(s.work().File("camp.jsonl"), Body(9));
  auto first = s.Pn(kArgs);
  ASSERT_EQ(first.status, 0) << first.err;
  // Taken after the first complete run; each refused run below must leave this count unchanged.
  std::size_t sent = BulkRequests(s);

  // Another instance: refused, naming both, and nothing is sent, even with
  // nothing left to send.
  auto other = s.Pn(With(kArgs, {"--instance", "push-london"}));
  EXPECT_EQ(other.status, 1) << other.out;
  EXPECT_NE(other.err.find("was written for another instance (c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b, not "
                           "9e8d7c6b-5a4f-4e3d-9c2b-1a0f9e8d7c6b)"),
            std::string::npos)
      << other.err;
  // Adding --dry-run does not get past the instance check: the run still fails with status 1.
  auto dry_other = s.Pn(With(kArgs, {"--instance", "push-london", "--dry-run"}));
  EXPECT_EQ(dry_other.status, 1) << dry_other.out;
  EXPECT_EQ(BulkRequests(s), sent);

  // A journal of an earlier version.
  WriteFile(s.work().File("old.journal"), "pn-bulk-journal 1 00000000000000ab 9\nS 0 3\n");
  // This run gives no --batch-size; the refusal has to come before any request, which the
  // unchanged count then confirms.
  auto old = s.Pn({"ms", "send-in-bulk", "--body", "@camp.jsonl", "--journal", "old.journal"});
  EXPECT_EQ(old.status, 1);
  EXPECT_NE(old.err.find("The journal old.journal was written by an earlier version; start a new journal."),
            std::string::npos)
      << old.err;
  EXPECT_EQ(BulkRequests(s), sent);
}

TEST(BulkJournal, DryRunReadsTheJournalAndChangesNothing) {
  Session s;
  WriteFile(s.work().File("camp.jsonl"), Body(9));
  std::string journal = s.work().File("camp.journal");
  // No journal yet: none is made.
  auto fresh = s.Pn(With(kArgs, {"--dry-run"}));
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_NE(fresh.out.find("9 of 9 messages remain, 3 requests."), std::string::npos) << fresh.out;
  // access returning nonzero means the file is absent, so a dry run without a journal creates
  // none.
  EXPECT_NE(access(journal.c_str(), F_OK), 0);

  // Half accepted (the batch of m4 refused for now), then finished.
  s.sandbox().SetFaults(R"([{"path":"/velora/*","body_contains":"\"m4\"","status":503,"body":{"message":"busy"}}])");
  // The 503 refuses only the batch holding m4 (entries m3 to m5), so two of the three batches are
  // accepted and the run exits with status 1.
  EXPECT_EQ(s.Pn(kArgs).status, 1);
  s.sandbox().SetFaults("[]");
  std::string before = ReadFile(journal);
  auto half = s.Pn(With(kArgs, {"--dry-run", "--output", "json"}));
  EXPECT_EQ(half.status, 0) << half.err;
  // Trace: 9 messages, the 3 of the refused batch remain, and they make one batch of 3.
  EXPECT_EQ(json::Write(JsonOutput(half.out)), R"({"messages":9,"remaining":3,"batches":[3]})");
  // Compared byte for byte: reading the journal in a dry run must not rewrite it.
  EXPECT_EQ(ReadFile(journal), before);

  // The real run sends only the refused batch, after which nothing remains.
  ASSERT_EQ(s.Pn(kArgs).status, 0);
  before = ReadFile(journal);
  std::size_t sent = BulkRequests(s);
  auto done = s.Pn(With(kArgs, {"--dry-run"}));
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_NE(done.out.find("0 of 9 messages remain, 0 requests."), std::string::npos) << done.out;
  EXPECT_EQ(ReadFile(journal), before);

  // Another body's journal is refused by the dry run as by the real one.
  WriteFile(s.work().File("other.jsonl"), Body(4));
  // A 4-entry body against the journal written for the 9-entry one.
  auto other = s.Pn({"ms", "send-in-bulk", "--body", "@other.jsonl", "--journal", "camp.journal", "--dry-run"});
  EXPECT_EQ(other.status, 1) << other.out;
  EXPECT_NE(other.err.find("was written for another body"), std::string::npos) << other.err;
  EXPECT_EQ(ReadFile(journal), before);
  EXPECT_EQ(BulkRequests(s), sent);
}

// Runs the plug-in and kills it (SIGKILL) once the journal holds `accepted`
// more accepted batches than when it started.
int RunAndKill(const Session& s, const std::vector<std::string>& args, std::size_t accepted) {
  std::string journal = s.work().File("camp.journal");
  // Counts the journal lines beginning "A ", which are the accepted batches.
  auto count = [&] {
    std::ifstream in(journal);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.starts_with("A ");
    return n;
  };
  // Counted before the launch, so batches accepted by an earlier killed run do not count toward
  // this run's target.
  std::size_t start = count();
  RunOptions o = s.Options();
  std::string program = PluginPath();
  pid_t pid = fork();
  if (pid == 0) {
    // All three standard streams go to /dev/null; only the exit status and the journal matter
    // here.
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Relative paths such as camp.journal resolve in the session's folder; 127 reports a failed
    // chdir.
    if (chdir(o.cwd.c_str()) != 0) _exit(127);
    // An entry with no value removes that variable from the child's environment.
    for (const auto& [name, value] : o.env) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // execv returns only on failure; _exit ends the child without running the parent's exit
    // handlers.
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    // SIGKILL cannot be caught, so batches in flight at the kill have no answer written to the
    // journal; the deadline also ends a run that never reaches the target.
    if (count() >= start + accepted || std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A normal exit gives its code; a signal gives 128 plus its number, so SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every position named "possibly sent twice", from 0.
std::set<std::size_t> NamedTwice(const std::string& err) {
  std::set<std::size_t> named;
  constexpr std::string_view kStart = "Messages at input positions ", kEnd = ", sent without an answer";
  // Each search starts one character past the last match, so every such line in the output is
  // read.
  for (std::size_t at = err.find(kStart); at != std::string::npos; at = err.find(kStart, at + 1)) {
    std::size_t end = err.find(kEnd, at);
    std::istringstream ranges(err.substr(at + kStart.size(), end - at - kStart.size()));
    for (std::string r; std::getline(ranges, r, ',');) {
      // Positions in the output count from 1 and are ranges separated by commas: "4-6, 10" yields
      // 3, 4, 5 and 9; stoul skips the blank after the comma.
      std::size_t first = std::stoul(r), last = first;
      if (auto dash = r.find('-'); dash != std::string::npos) last = std::stoul(r.substr(dash + 1));
      // A position listed twice, in one line or across lines, fails the test.
      for (std::size_t p = first; p <= last; ++p) EXPECT_TRUE(named.insert(p - 1).second) << "named twice: " << p;
    }
  }
  return named;
}

TEST(BulkJournal, TwoKillsThenAFullRunNameEveryMessageSentTwice) {
  constexpr std::size_t kCount = 120;
  Session s;
  WriteFile(s.work().File("camp.jsonl"), Body(kCount));
  // The 150 ms delay on every request keeps batches in flight long enough for a kill to catch some
  // of them.
  s.sandbox().SetFaults(R"([{"path":"/velora/*","delay_ms":150}])");
  std::vector<std::string> args = With(kArgs, {"--parallel", "4", "--output", "json"});
  // Each killed run stops after 4 more accepted batches; 128 + SIGKILL shows it was killed rather
  // than finished.
  ASSERT_EQ(RunAndKill(s, args, 4), 128 + SIGKILL);
  ASSERT_EQ(RunAndKill(s, args, 4), 128 + SIGKILL);
  // Faults are cleared so the last run can finish every remaining batch.
  s.sandbox().SetFaults("[]");
  auto last = s.Pn(args);
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(JsonOutput(last.out).items().size(), kCount);
  std::vector<int> seen = Received(s, kCount);
  std::set<std::size_t> named = NamedTwice(last.err);
  std::size_t twice = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_GE(seen[i], 1) << "message " << i << " never received";
    // Any message received more than once must appear in the summary of possibly doubled
    // positions.
    if (seen[i] > 1) {
      ++twice;
      EXPECT_TRUE(named.contains(i)) << "message " << i << " received twice, not named: " << last.err;
    }
  }
  // Shows that a kill really caught a batch in flight, so the naming check above was actually
  // exercised.
  EXPECT_GT(twice, 0u) << "no batch was in flight at a kill";
  EXPECT_NE(last.err.find("Resuming from camp.journal: "), std::string::npos) << last.err;
}

}  // namespace
}  // namespace pn::testing::e2e
