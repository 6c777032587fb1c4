// `message report` end to end against the stand-in: a campaign's IDs from
// every input form, counts and error rows, one session renewal and one
// instance resolution whatever the number of IDs, unknown messages, a
// status request failing for good, a 429 pausing the run, and --wait.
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

// The GUID of the seeded instance; the retry test builds the push status path of one message from
// it.
constexpr const char* kGuid = "c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b";

// The demo account, user and instance, with a delivery rule.
std::string SeedWith(const std::string& delivery) {
  // The delivery argument is spliced in as a raw JSON value, so callers pass an object such as
  // {"failed_every": 3}.
  return R"({
  "accounts": [{"guid": "8d63fb1cc5e99e86dd7229dddef4a4a2", "name": "Sandbox Account", "owner": "dev@example.com"}],
  "users": [{"apikey": "sandbox-user-apikey", "email": "dev@example.com", "name": "Sandbox Developer",
             "iam_id": "OrbitID-6620003AKR", "account": "8d63fb1cc5e99e86dd7229dddef4a4a2"}],
  "resource_groups": [{"guid": "1f4b2a8e96f54a3c9d2e7b1a0c8d6e5f", "name": "Default", "default": true}],
  "instances": [{"name": "push-demo", "guid": "c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b",
                 "crn": "crn:v1:orbit:public:imfpush:us-south:a/8d63fb1cc5e99e86dd7229dddef4a4a2:c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b::",
                 "region_id": "us-south", "resource_group_id": "1f4b2a8e96f54a3c9d2e7b1a0c8d6e5f"}],
  "keys": [{"name": "push-demo-key", "appGuid": "c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b", "apikey": "sandbox-push-demo-apikey"}],
  "delivery": )" +
         delivery + "}";
}

// Builds a JSON array of n entries with alerts m0 to m(n-1). For example, n = 2 gives
// [{"message":{"alert":"m0"}},{"message":{"alert":"m1"}}], and n = 0 gives [].
std::string Body(std::size_t n) {
  std::string body = "[";
  for (std::size_t i = 0; i < n; ++i)
    body += std::string(i ? "," : "") + R"({"message":{"alert":"m)" + std::to_string(i) + "\"}}";
  return body + "]";
}

// Sends a campaign of `n` messages; its answers as send-in-bulk prints them.
std::string SendCampaign(const Session& s, std::size_t n, const std::vector<std::string>& more = {}) {
  // The body goes into a file in the work directory and is passed in the "@" form.
  WriteFile(s.work().File("body.json"), Body(n));
  std::vector<std::string> args{"ms", "send-in-bulk", "--body", "@body.json", "--output", "json"};
  args.insert(args.end(), more.begin(), more.end());
  auto r = s.Pn(args);
  // Throws instead of asserting, because gtest's ASSERT macros can only be used in functions that
  // return void.
  if (r.status != 0) throw std::runtime_error("send-in-bulk failed: " + r.err);
  return r.out;
}

std::vector<std::string> IdsOf(const std::string& sent) {
  std::vector<std::string> ids;
  const json::Value answers = JsonOutput(sent);
  // Keeps the order in which send-in-bulk printed the answers, so the reports can be compared with
  // it position by position.
  for (const auto& answer : answers.items()) ids.push_back(answer.find("messageId")->text());
  return ids;
}

std::string Joined(const std::vector<std::string>& items, const std::string& between) {
  std::string out;
  // Puts the separator only between items. For example, {"a","b","c"} joined with "," gives
  // "a,b,c"; an empty list gives "".
  for (const auto& item : items) out += (out.empty() ? "" : between) + item;
  return out;
}

// Requests of the stand-in by kind: "status" (the push status requests),
// "controller", "token".
std::map<std::string, std::size_t> RequestKinds(const Session& s) {
  std::map<std::string, std::size_t> kinds;
  const json::Value requests = s.sandbox().Requests();
  for (const auto& r : requests.items()) {
    const std::string& path = r.find("path")->text();
    // The three checks are independent, so one path can count under more than one kind.
    if (path.ends_with("/status")) ++kinds["status"];
    if (path.starts_with("/v2/")) ++kinds["controller"];
    if (path.starts_with("/identity/")) ++kinds["token"];
  }
  return kinds;
}

std::map<std::string, std::size_t> Diff(std::map<std::string, std::size_t> after,
                                        const std::map<std::string, std::size_t>& before) {
  // Kinds that only appear in after keep their full count; operator[] adds any missing kind at
  // zero before the subtraction.
  for (const auto& [kind, n] : before) after[kind] -= n;
  return after;
}

// The statuses of a report printed as JSON, by message ID, with the counts.
struct Report {
  std::vector<std::string> ids;
  std::map<std::string, std::string> status;
  std::map<std::string, std::int64_t> counts;
  std::int64_t total = 0;
};

Report ParseReport(const std::string& out) {
  json::Value doc = JsonOutput(out);
  Report report;
  report.total = std::stoll(doc.find("total")->text());
  for (const auto& m : doc.find("messages")->items()) {
    report.ids.push_back(m.find("messageId")->text());
    const json::Value* st = m.find("status");
    // A null status is recorded as the text "null", so a status that could not be fetched can be
    // told apart in comparisons.
    report.status[report.ids.back()] = st->is_null() ? "null" : st->text();
  }
  // The counts come from the "statuses" object, one member per status name.
  for (const auto& [name, n] : doc.find("statuses")->members()) report.counts[name] = std::stoll(n.text());
  return report;
}

TEST(MessageReport, EveryInputFormGivesTheCampaignInOrder) {
  Session s;
  // The send also writes a journal, which the last form below reads back.
  std::string sent = SendCampaign(s, 6, {"--journal", "campaign.journal"});
  std::vector<std::string> ids = IdsOf(sent);
  std::string list = "[";
  // Once list holds more than "[", an ID is already in it, so each later ID is preceded by a
  // comma.
  for (const auto& id : ids) list += (list.size() > 1 ? ",\"" : "\"") + id + "\"";
  list += "]";
  std::string lines;
  const json::Value answers = JsonOutput(sent);
  // One compact answer per line, giving the JSON Lines form of the same campaign.
  for (const auto& a : answers.items()) lines += json::Write(a) + "\n";
  WriteFile(s.work().File("sent.json"), sent);
  // A leading space, CRLF endings and blank lines between IDs show that the text form tolerates
  // stray whitespace.
  WriteFile(s.work().File("ids.txt"), " " + Joined(ids, "\r\n\n") + "\n");
  WriteFile(s.work().File("ids.json"), list);
  WriteFile(s.work().File("answers.jsonl"), lines);

  // Seven forms: the printed answers, plain text, a JSON list, JSON Lines, standard input, a comma
  // list, and the journal.
  const std::vector<std::vector<std::string>> forms = {
      {"--ids", "@sent.json"},          {"--ids", "@ids.txt"}, {"--ids", "@ids.json"},
      {"--ids", "@answers.jsonl"},      {"--ids", "@-"},       {"--ids", Joined(ids, ",")},
      {"--journal", "campaign.journal"}};
  for (const auto& form : forms) {
    std::vector<std::string> args{"ms", "report", "--output", "json"};
    args.insert(args.end(), form.begin(), form.end());
    RunOptions o = s.Options();
    // Only the "@-" form reads this input, which is the send output itself.
    o.input = sent;
    auto r = s.Pn(args, o);
    ASSERT_EQ(r.status, 0) << form[1] << ": " << r.err;
    Report report = ParseReport(r.out);
    EXPECT_EQ(report.ids, ids) << form[1];
    EXPECT_EQ(report.total, 6);
    // Every form must give the same six IDs, in sending order, all SENT.
    EXPECT_EQ(report.counts, (std::map<std::string, std::int64_t>{{"SENT", 6}})) << form[1];
  }

  // The one object `send --output json` prints.
  auto one = s.Pn({"ms", "send", "--message", R"({"alert":"solo"})", "--output", "json"});
  ASSERT_EQ(one.status, 0) << one.err;
  WriteFile(s.work().File("one.json"), one.out);
  // --query narrows the report to its statuses object, printed as indented JSON.
  auto queried = s.Pn({"ms", "report", "--ids", "@sent.json", "--query", "statuses", "--output", "json"});
  ASSERT_EQ(queried.status, 0) << queried.err;
  EXPECT_EQ(queried.out, "{\n  \"SENT\": 6\n}\n");
  // one.json holds the single object that send prints, not a list; it still reads as a campaign of
  // one.
  auto r = s.Pn({"ms", "report", "--ids", "@one.json", "--output", "yaml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "messages:\n- errors: []\n  messageId: " + JsonOutput(one.out).find("messageId")->text() +
                       "\n  status: SENT\nstatuses:\n  SENT: 1\ntotal: 1\n");
}

TEST(MessageReport, OneRenewalAndOneResolutionWhateverTheNumberOfIds) {
  Session s;
  std::vector<std::string> ids = IdsOf(SendCampaign(s, 40));
  RunOptions o = s.Options();
  o.env["PN_CACHE"] = "off";
  // Index 0 holds the request counts of the two-ID run and index 1 those of the forty-ID run.
  std::map<std::string, std::size_t> per_run[2];
  for (std::size_t n : {std::size_t{2}, std::size_t{40}}) {
    auto before = RequestKinds(s);
    // The first n IDs of the campaign.
    std::vector<std::string> some(ids.begin(), ids.begin() + static_cast<long>(n));
    auto r = s.Pn({"ms", "report", "--ids", Joined(some, ","), "--parallel", "3"}, o);
    ASSERT_EQ(r.status, 0) << r.err;
    auto used = Diff(RequestKinds(s), before);
    // Status requests grow one for one with the IDs.
    EXPECT_EQ(used["status"], n);
    per_run[n == 2 ? 0 : 1] = used;
    EXPECT_NE(r.out.find("SENT     " + std::to_string(n)), std::string::npos) << r.out;
  }
  // The controller and token requests stay the same whether two IDs are reported or forty.
  EXPECT_EQ(per_run[0]["controller"], per_run[1]["controller"]);
  EXPECT_EQ(per_run[0]["token"], per_run[1]["token"]);
  EXPECT_LE(per_run[1]["token"], 2u);  // the session renewal, the API key's token
}

TEST(MessageReport, CountsErrorRowsAndUnknownMessages) {
  // Every third message fails with both errors, so 9 messages give 6 SENT and 3 FAILED.
  Session s(SandboxOptions{.seed_json = SeedWith(R"({"failed_every": 3, "errors": ["Bad token", "Gone"]})")}, {});
  std::vector<std::string> ids = IdsOf(SendCampaign(s, 9));
  ids.push_back("never-sent-1");
  ids.push_back(ids[0]);  // a duplicate is asked once
  auto before = RequestKinds(s);
  auto r = s.Pn({"ms", "report", "--ids", Joined(ids, ",")});
  ASSERT_EQ(r.status, 0) << r.err;
  auto used = Diff(RequestKinds(s), before);
  // Eleven IDs are given (nine, one unknown and one duplicate) but only ten are requested, because
  // the duplicate is dropped.
  EXPECT_EQ(used["status"], 10u);
  EXPECT_EQ(used["controller"], 0u);  // an unknown message is no refusal of the cached instance
  // Highest count first, then the messages with errors.
  std::size_t sent = r.out.find("SENT        6"), failed = r.out.find("FAILED      3"),
              unknown = r.out.find("not found   1");
  // The three positions fix the order of the summary rows checked below.
  ASSERT_NE(sent, std::string::npos) << r.out;
  ASSERT_NE(failed, std::string::npos) << r.out;
  ASSERT_NE(unknown, std::string::npos) << r.out;
  EXPECT_LT(sent, failed);
  EXPECT_LT(failed, unknown);  // ties by name
  // ids[2] is the third message, the first that every-third failure hits. Its two errors are
  // joined with "; ".
  EXPECT_NE(r.out.find(ids[2] + "   FAILED      Bad token; Gone"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("never-sent-1   not found   Message never-sent-1 was not found"), std::string::npos) << r.out;
}

TEST(MessageReport, ManyErrorRowsShowFiftyThenHowManyMore) {
  // Every message fails, so each of the 53 has an error row.
  Session s(SandboxOptions{.seed_json = SeedWith(R"({"failed_every": 1})")}, {});
  std::vector<std::string> ids = IdsOf(SendCampaign(s, 53));
  WriteFile(s.work().File("sent.txt"), Joined(ids, "\n"));
  auto r = s.Pn({"ms", "report", "--ids", "@sent.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("FAILED   53"), std::string::npos) << r.out;
  // The first fifty rows are ids[0] to ids[49]. ids[50] and later are only counted, 53 - 50 = 3,
  // in the "and 3 more" line.
  EXPECT_NE(r.out.find(ids[49]), std::string::npos);
  EXPECT_EQ(r.out.find(ids[50]), std::string::npos);
  EXPECT_NE(r.out.find("and 3 more\n"), std::string::npos) << r.out;
}

TEST(MessageReport, BadInputIsRefusedBeforeAnyRequestNamingTheLine) {
  Session s;
  // The third line contains spaces, so it is the one the error must name.
  WriteFile(s.work().File("ids.txt"), "abc\ndef\nnot an id\n");
  WriteFile(s.work().File("ids.json"), "[\"abc\",\n 42]");
  WriteFile(s.work().File("answers.jsonl"), "{\"messageId\":\"abc\"}\n{\"alert\":\"x\"}\n");
  // Each case pairs its flags with text the error must contain. The 65-character ID is one past
  // the 64 that the ID parser accepts.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--ids", "@ids.txt"}, "ids.txt, line 3: not a message ID: \"not an id\""},
      {{"--ids", "@ids.json"}, "ids.json, line 2: expected a message ID or the answer of a sent message"},
      {{"--ids", "@answers.jsonl"}, "answers.jsonl, line 2: an answer without a message ID"},
      {{"--ids", "a,,b"}, "--ids: item 2 is not a message ID: \"\""},
      {{"--ids", std::string(65, 'x')}, "--ids: item 1 is not a message ID"},
      {{"--ids", "a", "--journal", "j"}, "Give exactly one of --ids and --journal."},
      {{}, "Give exactly one of --ids and --journal."},
      {{"--ids", "a", "--wait", "10m"}, "--wait and --until go together: give both or neither."},
      {{"--ids", "a", "--wait", "10x", "--until", "SENT"}, "--wait: \"10x\" is not a duration such as 90s, 10m or 1h"},
      {{"--ids", "@nothing.txt"}, "nothing.txt"},
  };
  // Every case must be refused before any request, which the two checks after the loop confirm.
  auto before = RequestKinds(s);
  for (const auto& [flags, error] : cases) {
    std::vector<std::string> args{"ms", "report"};
    args.insert(args.end(), flags.begin(), flags.end());
    auto r = s.Pn(args);
    EXPECT_EQ(r.status, 1) << error;
    EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
  }
  auto used = Diff(RequestKinds(s), before);
  EXPECT_EQ(used["status"], 0u);
  EXPECT_EQ(used["controller"], 0u);
}

TEST(MessageReport, AStatusFailingAfterItsRetriesIsNamedWithExitOne) {
  Session s;
  std::vector<std::string> ids = IdsOf(SendCampaign(s, 4));
  // Only ids[1]'s status path answers 503, so the other three succeed.
  s.sandbox().SetFaults(R"([{"path": "/velora/v1/apps/)" + std::string(kGuid) + "/messages/" + ids[1] +
                        R"(/status", "status": 503, "body": {"message": "busy"}}])");
  RunOptions o = s.Options();
  // One retry means the failing status is asked twice: 3 + 2 = 5 status requests in all.
  o.env["PN_MAX_RETRIES"] = "1";
  auto r = s.Pn({"ms", "report", "--ids", Joined(ids, ","), "--output", "json"}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("1 statuses could not be fetched: " + ids[1]), std::string::npos) << r.err;
  Report report = ParseReport(r.out);
  // The unfetched message stays in the report with a null status and is left out of the counts.
  EXPECT_EQ(report.status[ids[1]], "null");
  EXPECT_EQ(report.counts, (std::map<std::string, std::int64_t>{{"SENT", 3}}));
  EXPECT_EQ(RequestKinds(s)["status"], 5u);  // the failing one twice
}

TEST(MessageReport, A429PausesTheRunWithoutUsingARetryAndLosesNothing) {
  Session s;
  std::vector<std::string> ids = IdsOf(SendCampaign(s, 12));
  // The first two GETs pass, and the next three get 429 with Retry-After of one second.
  s.sandbox().SetFaults(R"([{"path": "/velora/v1/apps/*", "method": "GET", "skip": 2, "times": 3,
                            "status": 429, "retry_after": "1", "body": {"message": "slow down"}}])");
  RunOptions o = s.Options();
  o.env["PN_MAX_RETRIES"] = "0";  // only the pause can send a refused request again
  auto r = s.Pn({"ms", "report", "--ids", Joined(ids, ","), "--output", "json", "--parallel", "4"}, o);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseReport(r.out).counts, (std::map<std::string, std::int64_t>{{"SENT", 12}}));
  // Twelve status requests plus the three refused ones gives 15, with no retries to account for
  // the repeats.
  EXPECT_EQ(RequestKinds(s)["status"], 15u);

  // A Retry-After longer than the retries allow ends the run, exit 1.
  s.sandbox().SetFaults(R"([{"path": "/velora/v1/apps/*", "method": "GET", "skip": 3,
                            "status": 429, "retry_after": "120", "body": {"message": "come back later"}}])");
  // A single worker keeps the order fixed, so exactly three statuses arrive before the refusal.
  r = s.Pn({"ms", "report", "--ids", Joined(ids, ","), "--parallel", "1"}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The push service asked to wait 120 s"), std::string::npos) << r.err;
  // The statuses fetched before the refusal are still printed.
  EXPECT_NE(r.out.find("SENT     3"), std::string::npos) << r.out;
}

TEST(MessageReport, WaitEndsWhenEveryMessageIsSent) {
  // Messages stay pending for two seconds, well inside the one-minute wait.
  Session s(SandboxOptions{.seed_json = SeedWith(R"({"pending_seconds": 2})")}, {});
  std::vector<std::string> ids = IdsOf(SendCampaign(s, 5));
  auto r =
      s.Pn({"ms", "report", "--ids", Joined(ids, ","), "--wait", "1m", "--until", "SENT,FAILED", "--output", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseReport(r.out).counts, (std::map<std::string, std::int64_t>{{"SENT", 5}}));
  // More than one request per message shows that the queued ones were asked again.
  EXPECT_GT(RequestKinds(s)["status"], 5u);  // asked again while queued
}

TEST(MessageReport, WaitFailsWhenTheTimeIsUpFirst) {
  // Pending for 600 seconds outlasts the two-second wait.
  Session s(SandboxOptions{.seed_json = SeedWith(R"({"pending_seconds": 600})")}, {});
  std::vector<std::string> ids = IdsOf(SendCampaign(s, 3));
  auto r = s.Pn({"ms", "report", "--ids", Joined(ids, ",") + ",unknown-one", "--wait", "2s", "--until", "SENT"});
  EXPECT_EQ(r.status, 1);
  // 4 = the three still QUEUED plus the unknown ID, counted under "not found".
  EXPECT_NE(r.err.find("4 messages are not in SENT: QUEUED 3, not found 1"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("QUEUED      3"), std::string::npos) << r.out;
  // A report whose wait timed out ends without "OK".
  EXPECT_EQ(r.out.find("OK\n"), std::string::npos) << r.out;
}

// Runs the plug-in with standard error on a pseudo-terminal and standard
// output to `out_file`; once the terminal shows `cue`, sends SIGINT. The
// exit status.
int InterruptAfter(const std::string& cue, const std::vector<std::string>& args, const RunOptions& o,
                   const std::string& out_file, std::string& screen) {
  // Standard error goes to a terminal so that the waiting progress is printed there, and the loop
  // below watches it for the cue.
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  const std::string program = PluginPath();
  pid_t pid = fork();
  if (pid == 0) {
    // In the child: standard input from /dev/null, standard output to the file, and standard error
    // to the terminal's slave side.
    int null = open("/dev/null", O_RDONLY);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(out, 1);
    dup2(slave, 2);
    if (chdir(o.cwd.c_str()) != 0) _exit(127);
    // An entry without a value removes that variable, and one with a value sets it.
    for (const auto& [name, value] : o.env) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails; _exit leaves the parent's buffers and atexit handlers untouched
    // in the forked child.
    _exit(127);
  }
  // The parent closes its slave copy so that reads on the master end once the child's side closes.
  close(slave);
  bool sent = false;
  int status = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // The cue is checked against everything read so far, and SIGINT is sent only once.
    if (!sent && screen.find(cue) != std::string::npos) {
      kill(pid, SIGINT);
      sent = true;
    }
    pollfd p{master, POLLIN, 0};
    // A 200 ms poll. On a timeout or an error, the loop checks whether the child has already
    // exited.
    if (poll(&p, 1, 200) <= 0) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      continue;
    }
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    // A failed or empty read ends the loop.
    if (n <= 0) break;
    screen.append(buf, static_cast<std::size_t>(n));
  }
  // WNOHANG returns 0 only for a child still running, which is killed and then reaped.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  // A death by signal is reported as 128 plus the signal number, so a death by SIGINT gives 130.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(MessageReport, InterruptWhileWaitingPrintsTheReportSoFar) {
  Session s(SandboxOptions{.seed_json = SeedWith(R"({"pending_seconds": 600})")}, {});
  std::vector<std::string> ids = IdsOf(SendCampaign(s, 3));
  std::string screen;
  int status =
      InterruptAfter("asking again in", {"ms", "report", "--ids", Joined(ids, ","), "--wait", "10m", "--until", "SENT"},
                     s.Options(), s.work().File("report.txt"), screen);
  // 130 is what the command's exit code after SIGINT is expected to be.
  EXPECT_EQ(status, 130) << screen;
  EXPECT_NE(screen.find("0 of 3 messages in SENT; asking again in 1s"), std::string::npos) << screen;
  // Standard output still received the report, three messages QUEUED, even though the wait was
  // interrupted.
  EXPECT_NE(ReadFile(s.work().File("report.txt")).find("QUEUED   3"), std::string::npos)
      << ReadFile(s.work().File("report.txt"));
}

}  // namespace
}  // namespace pn::testing::e2e
