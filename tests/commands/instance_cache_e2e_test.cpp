// The instance cache end to end: what one command learns (application GUID,
// push service URL, push token) lets the next one skip the resource
// controller and the token service. Request counts come from the stand-in's
// request log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "base/json/write.h"
#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

// The GUID every push request is expected to carry; kPush embeds it, so a send that used any other
// cached or resolved GUID would not match.
const std::string kApp = "c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b";
// Each constant has the "METHOD path" form that RequestsSince builds, so whole request sequences
// compare with one EXPECT_EQ.
const std::string kRenewal = "POST /identity/token";
const std::string kPush = "POST /velora/v1/apps/" + kApp + "/messages";
const std::string kKeys = "GET /v2/resource_keys";
const std::string kInstances = "GET /v2/resource_instances";

class CacheTest : public ::testing::Test {
 protected:
  // Builds the cache path from the host configuration path by cutting at its last '/' and
  // appending the plug-in's cache file, so "<dir>/config.json" becomes
  // "<dir>/plugins/push-notifications/cache.json".
  std::string CachePath() const {
    std::string host = s.HostConfigPath();
    return host.substr(0, host.rfind('/')) + "/plugins/push-notifications/cache.json";
  }

  // "METHOD path" of every request the stand-in received from `from` on.
  std::vector<std::string> RequestsSince(std::size_t from) const {
    std::vector<std::string> out;
    // The sandbox returns its whole log on each call; starting at `from` keeps only the requests
    // made after a count taken earlier.
    json::Value all = s.sandbox().Requests();
    for (std::size_t i = from; i < all.items().size(); ++i)
      out.push_back(all.items()[i].find("method")->text() + " " + all.items()[i].find("path")->text());
    return out;
  }
  // Taken just before a command, this count is the `from` that isolates that command's requests.
  std::size_t RequestCount() const { return s.sandbox().Requests().items().size(); }

  // The requests of one successful `message send`.
  std::vector<std::string> Send(RunOptions options) {
    // The checks are EXPECT rather than ASSERT, so a failed send still returns its requests for
    // the caller's comparison.
    std::size_t before = RequestCount();
    auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"}, std::move(options));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Accepted"), std::string::npos) << r.out;
    return RequestsSince(before);
  }
  // Default session options leave the cache switched on.
  std::vector<std::string> Send() { return Send(s.Options()); }

  // A fresh Session per test gives a new sandbox, home and working folder, so every test starts
  // without a cache file.
  Session s;
};

TEST_F(CacheTest, TheSecondSendSendsOnlyTheRenewalAndThePush) {
  // Cold: the start's renewal, the key and instance lookups, a renewal for the push token, then
  // the push. Warm sends skip the lookups and the second renewal, but the start's renewal stays.
  std::vector<std::string> cold = {kRenewal, kKeys, kInstances, kRenewal, kPush};
  EXPECT_EQ(Send(), cold);
  EXPECT_EQ(Send(), (std::vector<std::string>{kRenewal, kPush}));
  EXPECT_EQ(Send(), (std::vector<std::string>{kRenewal, kPush}));
}

TEST_F(CacheTest, SwitchedOffGivesTheFullSequenceAndWritesNothing) {
  // Without the cache there are two instance lookups, and the sequence repeats unchanged because
  // nothing is stored between sends.
  std::vector<std::string> full = {kRenewal, kKeys, kInstances, kInstances, kRenewal, kPush};
  // Three spellings of the switch, one of them upper case, must all turn the cache off.
  for (const char* off : {"false", "0", "OFF"}) {
    RunOptions options = s.Options();
    options.env["PN_CACHE"] = off;
    EXPECT_EQ(Send(options), full) << off;
    EXPECT_EQ(Send(options), full) << off;
  }
  struct stat st;
  // stat failing means none of the six uncached sends created the file.
  EXPECT_NE(stat(CachePath().c_str(), &st), 0);
}

TEST_F(CacheTest, FileIsPrivateAndHoldsNoKeyOrRefreshToken) {
  Send();
  struct stat st;
  ASSERT_EQ(stat(CachePath().c_str(), &st), 0);
  // The 0777 mask drops the file-type bits, so only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = ReadFile(CachePath());
  EXPECT_NE(text.find(kApp), std::string::npos);
  EXPECT_EQ(text.find("sandbox-push-demo-apikey"), std::string::npos);
  EXPECT_EQ(text.find("sandbox-user-apikey"), std::string::npos);
  auto host = json::Parse(ReadFile(s.HostConfigPath()));
  ASSERT_TRUE(host);
  std::string refresh = host->find("IAMRefreshToken")->text();
  // An empty token would make text.find return 0 rather than npos, so the absence check below
  // would fail for the wrong reason.
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(text.find(refresh), std::string::npos);
  EXPECT_EQ(text.find("refresh_token"), std::string::npos);
}

TEST_F(CacheTest, RefusedCachedTokenLeadsToAFreshResolutionAndOneRetry) {
  Send();
  std::string before = ReadFile(CachePath());
  for (int status : {401, 403, 404}) {
    // "times":1 refuses only the first push. The command retries once, and the retry succeeds.
    s.sandbox().SetFaults(R"([{"method":"POST","path":"/velora/*","times":1,"status":)" + std::to_string(status) +
                          R"(,"body":{"message":"refused"}}])");
    // Refused cached push, then one fresh resolution with a single instance lookup, a renewal, and
    // the retried push.
    EXPECT_EQ(Send(), (std::vector<std::string>{kRenewal, kPush, kKeys, kInstances, kRenewal, kPush})) << status;
    // The retry stores the newly resolved token, so the file changes on every round; `before` is
    // then moved forward.
    EXPECT_NE(ReadFile(CachePath()), before) << "the entry holds the new token";
    before = ReadFile(CachePath());
  }
  // A refusal of a freshly resolved request is the answer: no second try.
  RunOptions off = s.Options();
  // With the cache off, the first push is already freshly resolved, so its refusal must end the
  // command.
  off.env["PN_CACHE"] = "off";
  s.sandbox().SetFaults(R"([{"method":"POST","path":"/velora/*","times":1,"status":401,"body":{"message":"no"}}])");
  std::size_t from = RequestCount();
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"}, off);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(RequestsSince(from).back(), kPush);
  // Six requests: renewal, keys, instances twice, renewal, and the single refused push.
  EXPECT_EQ(RequestsSince(from).size(), 6u);
}

TEST_F(CacheTest, UnusableFileIsIgnoredAndReplaced) {
  Send();
  auto valid = json::Parse(ReadFile(CachePath()));
  ASSERT_TRUE(valid);
  // Copies the valid file and replaces one member of its first entry, so each case differs from a
  // working file in one way only.
  auto with = [&](const char* member, json::Value value) {
    json::Value doc = *valid;
    doc.find("entries")->items()[0].set(member, std::move(value));
    return json::Write(doc);
  };
  // Each content must be treated as if there were no file.
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"not JSON", "{\"layout\": \"push-notif"},
      {"another layout", R"({"layout":"something-else/2","entries":[]})"},
      {"entries of the wrong type", R"({"layout":"push-notifications/instance-cache/2","entries":{}})"},
      {"past the token's refresh time", with("refresh_time", json::Value(std::int64_t{1000}))},
      {"another push service URL", with("push_url", json::Value("https://elsewhere.localhost/velora/v1"))},
      {"member of the wrong type", with("expiration", json::Value("soon"))},
      // Checked when read, before any push request.
      {"a token that would add a header", with("access_token", json::Value("t\r\nX-Injected: 1"))},
      {"a token with a NUL", with("access_token", json::Value(std::string("t\0u", 3)))},
      {"a GUID that climbs the path", with("app_guid", json::Value("../../x?y#"))},
      {"a GUID too long for a request line", with("app_guid", json::Value(std::string(10000, 'a')))},
      {"a GUID one letter too long", with("app_guid", json::Value(std::string(65, 'a')))},
      // Entries of another session.
      {"another user's", with("user", json::Value("OrbitID-someone-else"))},
      {"another account's", with("account", json::Value("another-account"))},
  };
  const std::vector<std::string> cold = {kRenewal, kKeys, kInstances, kRenewal, kPush};
  // Every case gives the cold sequence and a rewritten file with exactly one entry. The send after
  // that is warm with two requests, the renewal and the push.
  for (const Case& c : cases) {
    WriteFile(CachePath(), c.content);
    EXPECT_EQ(Send(), cold) << c.name;
    auto replaced = json::Parse(ReadFile(CachePath()));
    ASSERT_TRUE(replaced) << c.name;
    EXPECT_EQ(replaced->find("entries")->items().size(), 1u) << c.name;
    EXPECT_EQ(Send().size(), 2u) << c.name;
  }
}

TEST_F(CacheTest, WithTheHostLoggedOutNothingIsSentToThePushService) {
  Send();
  auto host = json::Parse(ReadFile(s.HostConfigPath()));
  ASSERT_TRUE(host);
  // Emptying both tokens in the host configuration leaves the host without a session.
  host->set("IAMToken", json::Value(""));
  host->set("IAMRefreshToken", json::Value(""));
  WriteFile(s.HostConfigPath(), json::Write(*host, {.indent = "  "}));
  std::size_t from = RequestCount();
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // No session: the command stops before it asks anything, and the entry,
  // which served that session only, is gone with it.
  EXPECT_NE(r.err.find("Not logged in. Use 'orbit login' to log in."), std::string::npos) << r.err;
  // Any request logged after `from` fails the test and names it.
  for (const std::string& request : RequestsSince(from)) ADD_FAILURE() << request;
  auto doc = json::Parse(ReadFile(CachePath()));
  ASSERT_TRUE(doc);
  // The file still parses, but its entries list is now empty.
  EXPECT_TRUE(doc->find("entries")->items().empty()) << ReadFile(CachePath());
}

TEST_F(CacheTest, AFailedRenewalLeavesTheEntriesUnusedButKept) {
  Send();
  std::string before = ReadFile(CachePath());
  s.sandbox().SetFaults(R"([{"path":"/identity/token","body_contains":"refresh_token","status":400}])");
  std::size_t from = RequestCount();
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"});
  s.sandbox().SetFaults("[]");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // The failure says why the session was not renewed.
  EXPECT_NE(r.err.find("The session could not be renewed (Error response from server. Status code: 400"),
            std::string::npos)
      << r.err;
  for (const std::string& request : RequestsSince(from)) EXPECT_NE(request, kPush);
  // The entries are neither dropped nor rewritten, byte for byte.
  EXPECT_EQ(ReadFile(CachePath()), before);
  // Once renewal works again, the kept entries serve a warm send.
  EXPECT_EQ(Send(), (std::vector<std::string>{kRenewal, kPush}));
}

TEST_F(CacheTest, AFileOthersMayWriteIsReplacedAndOneOthersMayReadIsMadePrivate) {
  Send();
  const std::vector<std::string> cold = {kRenewal, kKeys, kInstances, kRenewal, kPush};
  const std::vector<std::string> warm = {kRenewal, kPush};
  struct Case {
    mode_t mode;
    std::vector<std::string> requests;
  };
  // Write access for group or others (0666, 0620) discards the file. Read access for others,
  // owner-only modes and setuid (04600) keep it. The 0777 mask below leaves the setuid bit out of
  // the check.
  for (const Case& c : {Case{0666, cold}, Case{0620, cold}, Case{0644, warm}, Case{0640, warm}, Case{0700, warm},
                        Case{0400, warm}, Case{04600, warm}}) {
    // The file exists here, written by the send at 187 or by the previous round.
    ASSERT_EQ(chmod(CachePath().c_str(), c.mode), 0);
    EXPECT_EQ(Send(), c.requests) << std::oct << c.mode;
    struct stat st;
    ASSERT_EQ(stat(CachePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << c.mode;
    // After the repair the file serves the next send as usual.
    EXPECT_EQ(Send(), warm) << std::oct << c.mode;
  }
  // A pipe in its place holds nothing and cannot hold the command.
  ASSERT_EQ(unlink(CachePath().c_str()), 0);
  ASSERT_EQ(mkfifo(CachePath().c_str(), 0600), 0);
  EXPECT_EQ(Send(), cold);
  struct stat st;
  ASSERT_EQ(stat(CachePath().c_str(), &st), 0);
  // The pipe has been replaced by a regular file.
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(CacheTest, MessageGetSendsFourRequestsWhenWarm) {
  Send();
  auto sent = s.Pn({"message", "send", "--message", R"({"alert":"kept"})", "--output", "json"});
  // The messageId comes from the JSON form of the send.
  std::string id = JsonOutput(sent.out).find("messageId")->text();
  std::size_t from = RequestCount();
  auto got = s.Pn({"message", "get", "--message_id", id});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_NE(got.out.find("kept"), std::string::npos);
  std::string path = "/velora/v1/apps/" + kApp + "/messages/" + id;
  // The message fetch is followed by the child's renewal and its status fetch. Both use the cached
  // GUID, with no lookups.
  EXPECT_EQ(RequestsSince(from),
            (std::vector<std::string>{kRenewal, "GET " + path, kRenewal, "GET " + path + "/status"}));
}

TEST_F(CacheTest, CommandsAtOnceAllSucceedAndLeaveAWholeFile) {
  std::vector<std::future<RunResult>> runs;
  // Four commands start together, each as its own process, all writing the same cache file.
  for (int i = 0; i < 4; ++i)
    runs.push_back(std::async(std::launch::async, [this] {
      return s.Pn({"message", "send", "--message", R"({"alert":"together"})"});
    }));
  for (auto& run : runs) {
    RunResult r = run.get();
    EXPECT_EQ(r.status, 0) << r.err;
  }
  auto doc = json::Parse(ReadFile(CachePath()));
  ASSERT_TRUE(doc);
  // Concurrent writers leave one entry, not one per command, and a file that parses.
  EXPECT_EQ(doc->find("entries")->items().size(), 1u);
  // The surviving file serves a warm send.
  EXPECT_EQ(Send().size(), 2u);
}

}  // namespace
}  // namespace pn::testing::e2e
