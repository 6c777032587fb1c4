// Without a session the commands say so before asking anything of the
// platform; with a session whose renewal failed, the failure says that too.
#include <gtest/gtest.h>

#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

TEST(NoSession, CommandsAskForALoginAndSendNothing) {
  Session s;
  TempDir empty_home;
  auto options = s.Options();
  // Points the configuration home at an empty directory so that no login is found. The other
  // options still come from the session.
  options.env["ORBIT_CONFIG_HOME"] = empty_home.File("orbit");
  // Counts the sandbox's requests before the loop so that the final check shows none of the six
  // commands reached it, including init.
  const std::size_t before = s.sandbox().Requests().items().size();
  const std::vector<std::vector<std::string>> commands = {
      {"message", "send", "--message", R"({"alert":"x"})"},
      {"message", "send", "--message", R"({"alert":"x"})", "--output", "json"},
      {"message", "send-in-bulk", "--body", R"([{"message":{"alert":"x"}}])"},
      {"message", "get", "--message_id", "m1", "--output", "yaml"},
      {"message", "message-status", "--message_id", "m1"},
      {"init"},
  };
  for (const auto& args : commands) {
    auto r = s.Pn(args, options);
    EXPECT_EQ(r.status, 1) << args[1];
    // The message must arrive whole, with its "FAILED" heading and trailing blank line, for every
    // command in the list.
    EXPECT_NE(r.err.find("FAILED\nNot logged in. Use 'orbit login' to log in.\n\n"), std::string::npos) << r.err;
    // No JSON document starts on standard output, even for the cases that ask for JSON or YAML.
    EXPECT_EQ(r.out.find("{"), std::string::npos) << r.out;
  }
  EXPECT_EQ(s.sandbox().Requests().items().size(), before);
}

TEST(NoSession, AFailedRenewalIsNamedWhenTheControllerRefuses) {
  Session s;
  auto options = s.Options();
  // Turns the cache off so the command has to renew the session itself, which is where the fault
  // below applies.
  options.env["PN_CACHE"] = "off";
  // Only token requests whose body mentions refresh_token are refused, so the renewal fails while
  // other identity requests go through.
  s.sandbox().SetFaults(
      R"([{"path":"/identity/token","body_contains":"refresh_token","status":400,"body":"{\"errorMessage\":\"gone\"}"}])");
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"x"})"}, options);
  auto init = s.Pn({"init"}, options);
  s.sandbox().SetFaults("[]");
  EXPECT_EQ(init.status, 1);
  // init reports the 401 it received, and then (checked below) the renewal failure that caused it.
  EXPECT_NE(init.err.find("401 Unauthorized"), std::string::npos) << init.err;
  // The failure says why the renewal failed.
  const std::string renewal =
      "\nThe session could not be renewed (Error response from server. Status code: 400; message: "
      "{\"errorMessage\":\"gone\"}); 'orbit login' renews it.\n\n";
  // The renewal reason, with the server's status and body, is the last thing init writes.
  EXPECT_TRUE(init.err.ends_with(renewal)) << init.err;
  // send fails at the instance's API key lookup, yet still names the failed renewal as the cause.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("FAILED\nApi key not found for instance push-demo."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(renewal), std::string::npos) << r.err;
  EXPECT_TRUE(s.PushRequests().empty());
}

TEST(NoSession, AFailedRenewalLeavesTheInheritedTokenInUse) {
  Session s;
  auto host = json::Parse(ReadFile(s.HostConfigPath()));
  ASSERT_TRUE(host);
  auto options = s.Options();
  options.env["PN_CACHE"] = "off";
  // Hands the process the token stored in the host configuration, so it has a token of its own
  // when renewal fails.
  options.env["IAM_TOKEN"] = host->find("IAMToken")->text();
  s.sandbox().SetFaults(R"([{"path":"/identity/token","body_contains":"refresh_token","status":400}])");
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"x"})"}, options);
  s.sandbox().SetFaults("[]");
  // The lookups went out with the token the process was started with.
  EXPECT_EQ(r.status, 0) << r.err;
  // The send itself reached the push service exactly once.
  EXPECT_EQ(s.PushRequests().size(), 1u);
}

}  // namespace
}  // namespace pn::testing::e2e
