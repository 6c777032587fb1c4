// Bulk sends end to end against the stand-in with a request body limit:
// a large list split on 413, batches in parallel, a batch failing for good,
// --save-failed, and the progress line on a terminal only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include "base/json/write.h"
#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

std::string Alert(std::size_t i) { return "m" + std::to_string(i); }

std::string Entry(std::size_t i) { return R"({"message":{"alert":")" + Alert(i) + "\"}}"; }

// The bulk requests the stand-in received, from its request log: the body
// and its size (a refused body is logged by its size alone).
std::vector<std::pair<std::string, std::size_t>> BulkBodies(const Session& s) {
  std::vector<std::pair<std::string, std::size_t>> bodies;
  std::istringstream log(ReadFile(s.sandbox().state_dir() + "/requests.jsonl"));
  for (std::string line; std::getline(log, line);) {
    auto entry = json::Parse(line);
    if (entry && entry->find("path")->text().ends_with("/messages/bulk"))
      bodies.emplace_back(entry->find("body")->text(), std::stoul(entry->find("body_bytes")->text()));
  }
  return bodies;
}

TEST(BulkSend, LargeListSplitOn413AcceptedOnceInInputOrder) {
  constexpr std::size_t kLimit = 256 * 1024, kCount = 100000;
  Session s({"--body-limit", std::to_string(kLimit)});
  std::string body = "[";
  for (std::size_t i = 0; i < kCount; ++i) body += (i ? "," : "") + Entry(i);
  WriteFile(s.work().File("bulk.json"), body + "]\n");
  RunOptions o = s.Options();
  o.timeout_ms = 120000;
  auto r = s.Pn({"ms", "send-in-bulk", "--body", "@bulk.json"}, o);
  ASSERT_EQ(r.status, 0) << r.err;
  // After any progress lines a slow machine's log gets meanwhile.
  EXPECT_NE(r.err.find("100000 of 100000 messages accepted in "), std::string::npos) << r.err;

  // One table row per message, in input order, each with its own ID.
  std::istringstream out(r.out);
  std::vector<std::string> ids;
  for (std::string line; std::getline(out, line);)
    if (line.find("Accepted") != std::string::npos) ids.push_back(line.substr(0, line.find(' ')));
  ASSERT_EQ(ids.size(), kCount);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), kCount);
  for (std::size_t i : {std::size_t{0}, kCount / 2 + 1, kCount - 1}) {
    auto got = s.Pn({"ms", "get", "--message_id", ids[i], "--output", "json"});
    EXPECT_NE(got.out.find("\"alert\": \"" + Alert(i) + "\""), std::string::npos) << i << got.out << got.err;
  }

  // Refused bodies were over the limit; the accepted ones carry every
  // message exactly once.
  std::size_t refused = 0;
  std::vector<int> seen(kCount, 0);
  for (const auto& [sent, bytes] : BulkBodies(s)) {
    if (bytes > kLimit) {
      ++refused;
      continue;
    }
    auto items = json::Parse(sent);
    ASSERT_TRUE(items.has_value());
    for (const json::Value& m : items->items()) ++seen[std::stoul(m.find("message")->find("alert")->text().substr(1))];
  }
  EXPECT_GT(refused, 0u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(kCount));
}

TEST(BulkSend, FailedBatchDoesNotStopTheOthersAndIsSaved) {
  Session s({"--body-limit", "4096"});
  // JSON Lines; entry 9 alone is over the limit, entry 5 written loosely.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 10; ++i) lines.push_back(Entry(i));
  lines[4] = R"({ "message" : { "alert" : "m4" } })";
  lines[8] = R"({"message":{"alert":")" + std::string(5000, 'x') + "\"}}";
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  WriteFile(s.work().File("bulk.jsonl"), text);
  s.sandbox().SetFaults(
      R"([{"path":"/velora/*","body_contains":"\"m4\"","status":500,"body":{"message":"push is down"}}])");

  auto r = s.Pn({"ms", "send-in-bulk", "--body", "@bulk.jsonl", "--batch-size", "3", "--parallel", "2", "--save-failed",
                 "failed.jsonl"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // What was accepted, in input order, without "OK".
  std::istringstream out(r.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(out, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 2u + 6u) << r.out;
  EXPECT_EQ(rows[0], "Sending bulk messages...");
  EXPECT_EQ(rows[1].rfind("MessageID", 0), 0u);
  // The summary line, then what failed.
  EXPECT_EQ(r.err.rfind("6 of 10 messages accepted in ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\nFAILED\n4 of 10 messages were not accepted, at input positions 4-6, 9:\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\npush is down"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nRequest Entity Too Large"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(s.work().File("failed.jsonl")),
            lines[3] + "\n" + lines[4] + "\n" + lines[5] + "\n" + lines[8] + "\n");
  s.sandbox().SetFaults("[]");

  // The saved entries go out again as they are.
  auto again = s.Pn({"ms", "send-in-bulk", "--body", "@failed.jsonl", "--output", "json"});
  EXPECT_EQ(again.status, 1) << again.err;  // entry 9 is still too large alone
  EXPECT_NE(again.err.find("1 of 4 messages was not accepted, at input position 4:"), std::string::npos) << again.err;
}

// Runs the plug-in with its standard error on a new pseudo-terminal (its
// output to /dev/null); what the terminal showed.
std::string StderrOnTerminal(const std::string& program, const std::vector<std::string>& args, const RunOptions& o,
                             int& status) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(slave, 2);
    if (chdir(o.cwd.c_str()) != 0) _exit(127);
    for (const auto& [name, value] : o.env) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(slave);
  std::string screen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      continue;
    }
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    screen.append(buf, static_cast<std::size_t>(n));
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  return screen;
}

TEST(BulkSend, ProgressOnATerminalNeverInAPipe) {
  Session s;
  std::string text;
  for (std::size_t i = 0; i < 6; ++i) text += Entry(i) + "\n";
  WriteFile(s.work().File("bulk.jsonl"), text);
  std::vector<std::string> args{"ms", "send-in-bulk", "--body", "@bulk.jsonl", "--batch-size", "2"};

  int status = -1;
  std::string screen = StderrOnTerminal(PluginPath(), args, s.Options(), status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  EXPECT_NE(screen.find("6 of 6 messages accepted"), std::string::npos) << screen;
  // Cleared at the end, before the summary line.
  EXPECT_NE(screen.find("\r\x1b[K6 of 6 messages accepted in 3 requests, "), std::string::npos) << screen;

  auto piped = s.Pn(args);
  EXPECT_EQ(piped.status, 0) << piped.err;
  // A short campaign in a log: the summary line alone.
  EXPECT_EQ(piped.err.rfind("6 of 6 messages accepted in 3 requests, ", 0), 0u) << piped.err;
  EXPECT_EQ(std::count(piped.err.begin(), piped.err.end(), '\n'), 1) << piped.err;
  // In the user's language, as every other line.
  auto german = s.Options();
  german.env["LC_ALL"] = "de_DE.UTF-8";
  screen = StderrOnTerminal(PluginPath(), args, german, status);
  EXPECT_NE(screen.find("von 6 Nachrichten angenommen, "), std::string::npos) << screen;
  EXPECT_NE(screen.find("/s, noch "), std::string::npos) << screen;
  // One batch: no progress even on a terminal, only the summary.
  screen = StderrOnTerminal(PluginPath(), {"ms", "send-in-bulk", "--body", "@bulk.jsonl"}, s.Options(), status);
  EXPECT_EQ(screen.find("/s,"), std::string::npos) << screen;
  EXPECT_NE(screen.find("6 of 6 messages accepted in 1 request, "), std::string::npos) << screen;
}

// The bulk requests the stand-in received.
std::size_t BulkRequests(const Session& s) { return BulkBodies(s).size(); }

TEST(BulkSend, ABadEntryNearTheEndSendsNothingAndIsNamed) {
  Session s;
  std::string text;
  for (std::size_t i = 0; i < 50; ++i) text += (i == 47 ? R"({"message":{"alert":5}})" : Entry(i)) + "\n";
  WriteFile(s.work().File("bulk.jsonl"), text);
  WriteFile(s.work().File("failed.jsonl"), "kept\n");
  auto r = s.Pn({"ms", "send-in-bulk", "--body", "@bulk.jsonl", "--batch-size", "5", "--save-failed", "failed.jsonl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err.rfind("FAILED\n--body: 1 of 50 entries of the body cannot be sent; nothing was sent:\nentry 48 (line 48): ",
                  0),
      0u)
      << r.err;
  EXPECT_EQ(s.PushRequests(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(s.work().File("failed.jsonl")), "kept\n");  // nothing sent: untouched
}

TEST(BulkSend, DryRunPrintsThePlanAndSendsNothing) {
  Session s;
  std::string text = "[";
  for (std::size_t i = 0; i < 7; ++i) text += (i ? "," : "") + Entry(i);
  WriteFile(s.work().File("bulk.json"), text + "]");
  WriteFile(s.work().File("failed.json"), "kept");
  std::vector<std::string> args{"ms", "send-in-bulk",  "--body",      "@bulk.json", "--batch-size",
                                "3",  "--save-failed", "failed.json", "--dry-run"};
  auto table = s.Pn(args);
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("7 messages would be sent in 3 requests.\nBatch   Messages   \n1       3   \n"),
            std::string::npos)
      << table.out;
  args.insert(args.end(), {"--output", "json"});
  auto json = s.Pn(args);
  EXPECT_EQ(json.status, 0) << json.err;
  auto doc = json::Parse(json.out);
  ASSERT_TRUE(doc.has_value()) << json.out;
  EXPECT_EQ(json::Write(*doc), R"({"messages":7,"batches":[3,3,1]})");
  // The instance is resolved (a wrong one shows), but no push request goes.
  EXPECT_EQ(s.PushRequests(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(s.work().File("failed.json")), "kept");
}

TEST(BulkSend, SavedFileDescribesTheLastRun) {
  Session s;
  std::string text;
  for (std::size_t i = 0; i < 6; ++i) text += Entry(i) + "\n";
  WriteFile(s.work().File("bulk.jsonl"), text);
  WriteFile(s.work().File("retry.jsonl"), Entry(100) + "\n");  // from an earlier run
  auto r = s.Pn({"ms", "send-in-bulk", "--body", "@bulk.jsonl", "--save-failed", "retry.jsonl"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(access(s.work().File("retry.jsonl").c_str(), F_OK), 0);  // gone: nothing left to send
}

TEST(BulkSend, RefusalOfOneEntryNamesItsInputPosition) {
  Session s;
  std::string text;
  for (std::size_t i = 0; i < 8; ++i) text += (i == 6 ? std::string(R"({"message":{"alert":""}})") : Entry(i)) + "\n";
  WriteFile(s.work().File("bulk.jsonl"), text);
  auto r = s.Pn({"ms", "send-in-bulk", "--body", "@-", "--batch-size", "4"}, [&] {
    RunOptions o = s.Options();
    o.input = text;  // standard input: spooled, then read twice
    return o;
  }());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("at input positions 5-8:\nentry 7: message.alert must be a non-empty string"), std::string::npos)
      << r.err;
  EXPECT_EQ(BulkRequests(s), 2u);
}

TEST(BulkSend, JournalResumesWhereTheRunStopped) {
  Session s;
  std::string text;
  for (std::size_t i = 0; i < 9; ++i) text += Entry(i) + "\n";
  WriteFile(s.work().File("bulk.jsonl"), text);
  std::vector<std::string> args{"ms", "send-in-bulk", "--body",      "@bulk.jsonl", "--batch-size",
                                "3",  "--journal",    "run.journal", "--output",    "json"};
  s.sandbox().SetFaults(R"([{"path":"/velora/*","body_contains":"\"m4\"","status":503,"body":{"message":"busy"}}])");
  auto first = s.Pn(args);
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.err.find("at input positions 4-6:"), std::string::npos) << first.err;
  s.sandbox().SetFaults("[]");
  std::size_t before = BulkRequests(s);

  // The rerun sends only the batch that failed, and prints everything.
  auto again = s.Pn(args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(BulkRequests(s), before + 1);
  auto doc = json::Parse(again.out);
  ASSERT_TRUE(doc.has_value()) << again.out;
  ASSERT_EQ(doc->items().size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(doc->items()[i].find("message")->find("alert")->text(), Alert(i));

  // A journal of another body is refused before anything is sent.
  WriteFile(s.work().File("other.jsonl"), Entry(1) + "\n");
  auto other = s.Pn({"ms", "send-in-bulk", "--body", "@other.jsonl", "--journal", "run.journal"});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("was written for another body"), std::string::npos) << other.err;
  EXPECT_EQ(BulkRequests(s), before + 1);
}

}  // namespace
}  // namespace pn::testing::e2e
