// The message commands end to end: the real plug-in and host tool against
// the platform stand-in over HTTPS, in table, JSON and YAML form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

TEST(MessageSend, TableFormPrintsOkAndTheSummary) {
  Session s;
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // rfind(..., 0) == 0 is a prefix test: progress line, OK, then a summary starting with
  // MessageID.
  EXPECT_EQ(r.out.rfind("Sending message...\nOK\nMessageID", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Accepted"), std::string::npos);
  // One send makes exactly one push request.
  EXPECT_EQ(s.PushRequests().size(), 1u);
}

TEST(MessageSend, JsonAndExplicitTableForms) {
  Session s;
  // The format name is accepted in upper case.
  auto json = s.Pn({"message", "send", "--message", R"({"alert":"<Hi>"})", "--target", R"({"platforms":["A"]})",
                    "--output", "JSON"});
  ASSERT_EQ(json.status, 0) << json.err;
  // JSON mode prints no OK line.
  EXPECT_EQ(json.out.find("OK\n"), std::string::npos);
  auto doc = JsonOutput(json.out);
  EXPECT_EQ(doc.find("message")->find("alert")->text(), "<Hi>");
  EXPECT_NE(json.out.find("\\u003cHi\\u003e"), std::string::npos);
  ASSERT_TRUE(doc.find("messageId"));

  auto table = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})", "--output", "table"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out.find("OK\n"), std::string::npos);  // given explicitly: the full response, no summary
  // Explicit table form prints no "Accepted" summary.
  EXPECT_EQ(table.out.find("Accepted"), std::string::npos);
}

TEST(MessageSend, AQueryFailingAfterTheSendNamesTheSentMessage) {
  Session s;
  // The query is applied to the response after the push has gone out, and then fails.
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"sent once"})", "--query", "abs(messageId)"});
  EXPECT_EQ(r.status, 1);
  // Standard output holds only the progress line.
  EXPECT_EQ(r.out, "Sending message...\n");
  EXPECT_EQ(s.PushRequests().size(), 1u);
  const std::string said = "The message was sent with ID ";
  ASSERT_EQ(r.err.rfind("FAILED\n" + said, 0), 0u) << r.err;
  std::size_t from = std::string("FAILED\n").size() + said.size();
  // The ID runs from just after "FAILED\n" plus the sentence up to the first comma. For example,
  // "FAILED\nThe message was sent with ID abc, ..." gives "abc".
  std::string id = r.err.substr(from, r.err.find(',', from) - from);
  ASSERT_FALSE(id.empty()) << r.err;

  // The ID is the stored message's: the one request did send it.
  auto got = s.Pn({"message", "get", "--message_id", id, "--output", "json"});
  ASSERT_EQ(got.status, 0) << got.err;
  // Fetching by the reported ID returns the alert that was sent.
  EXPECT_EQ(JsonOutput(got.out).find("message")->find("alert")->text(), "sent once");
}

TEST(MessageSendInBulk, FromFileOneSummaryRowPerMessage) {
  Session s;
  WriteFile(s.work().File("bulk.json"),
            R"([{"message":{"alert":"one"}},{"message":{"alert":"two"},"settings":{"gcm":{"priority":"high"}}}])");
  // "ms" is accepted for "message", and "@bulk.json" reads the body from the working folder.
  auto r = s.Pn({"ms", "send-in-bulk", "--body", "@bulk.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Sending bulk messages...\nOK\n", 0), 0u) << r.out;
  std::size_t rows = 0;
  // Counts the occurrences of "Accepted"; ++at moves past each match so it is not found again.
  for (std::size_t at = 0; (at = r.out.find("Accepted", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 2u);
  // Both messages go in one bulk request.
  EXPECT_EQ(s.PushRequests(),
            std::vector<std::string>{"POST /velora/v1/apps/c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b/messages/bulk"});
}

TEST(MessageGet, ListsTheMessageWithTheStatusFromTheHost) {
  Session s;
  auto sent = s.Pn({"message", "send", "--message", R"({"alert":"stored"})", "--output", "json"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  std::string id = JsonOutput(sent.out).find("messageId")->text();

  // The same message is read in table, JSON and YAML form.
  auto table = s.Pn({"message", "get", "--message_id", id});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out.rfind("Retrieving message details...\nOK\n", 0), 0u) << table.out;
  EXPECT_NE(table.out.find("stored"), std::string::npos);
  EXPECT_NE(table.out.find(id), std::string::npos);

  auto json = s.Pn({"message", "get", "--message_id", id, "--output", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  auto doc = JsonOutput(json.out);
  EXPECT_EQ(doc.find("messageId")->text(), id);
  ASSERT_TRUE(doc.find("status"));
  EXPECT_FALSE(doc.find("status")->text().empty());

  auto yaml = s.Pn({"message", "get", "--message_id", id, "--output", "yaml"});
  ASSERT_EQ(yaml.status, 0) << yaml.err;
  EXPECT_NE(yaml.out.find("messageId: " + id + "\n"), std::string::npos) << yaml.out;
  EXPECT_NE(yaml.out.find("status: "), std::string::npos);
}

TEST(MessageGet, WithoutTheHostToolFailsWithTheStartError) {
  Session s;
  auto sent = s.Pn({"message", "send", "--message", R"({"alert":"x"})", "--output", "json"});
  std::string id = JsonOutput(sent.out).find("messageId")->text();
  auto options = s.Options();
  // With PATH pointing nowhere, the host tool cannot be started for the status.
  options.env["PATH"] = "/nonexistent";
  const std::string reason =
      "FAILED\nThe delivery status could not be obtained: exec: \"orbit\": executable file not found in $PATH\n\n";
  auto table = s.Pn({"message", "get", "--message_id", id}, options);
  EXPECT_EQ(table.status, 1);
  // In table form the progress line goes to standard output and the reason alone to standard
  // error.
  EXPECT_EQ(table.out, "Retrieving message details...\n");
  EXPECT_EQ(table.err, reason);
  // In json mode standard output stays empty: no document, no notice.
  auto json = s.Pn({"message", "get", "--message_id", id, "--output", "json"}, options);
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out, "");
  // In JSON mode the progress line moves to standard error, ahead of the reason.
  EXPECT_EQ(json.err, "Retrieving message details...\n" + reason);
  // The message was fetched; only the status could not be had.
  EXPECT_EQ(s.PushRequests().back().rfind("GET ", 0), 0u);
}

TEST(MessageCommands, BadInputFailsClearlyAndSendsNothing) {
  Session s;
  WriteFile(s.work().File("empty.json"), "");
  // Four bytes: a NUL, a 0xff, a control byte, then a brace. This is not valid text for JSON.
  WriteFile(s.work().File("binary.json"), std::string("\x00\xff\x10{", 4));
  struct Case {
    std::vector<std::string> args;
    std::string message;  // expected after "FAILED\n"
  };
  // Each expected message is matched with find after "FAILED\n", so short ones such as
  // "--settings: " pin only the flag named.
  const Case cases[] = {
      {{"message", "send", "--message", "{"}, "--message: unexpected end of JSON input"},
      {{"message", "send", "--message", ""}, "--message: unexpected end of JSON input"},
      {{"message", "send", "--message", "@missing.json"}, "--message: open missing.json: No such file or directory"},
      {{"message", "send", "--message", "@"}, "--message: open : No such file or directory"},
      {{"message", "send", "--message", "@empty.json"}, "--message: unexpected end of JSON input"},
      {{"message", "send", "--message", "@binary.json"}, "--message: invalid character"},
      {{"message", "send", "--message", "@."}, "--message: read .: is a directory"},
      {{"message", "send", "--message", R"({"alert":"x"})", "--settings", "[1]"}, "--settings: "},
      {{"message", "send", "--message", R"({"alert":"x"})", "--target", R"({"deviceIds":"d1"})"}, "--target: "},
      {{"message", "send", "--message", R"({"alert":3})"}, "--message: error unmarshalling pushservicev1.Message: "},
      {{"message", "send-in-bulk", "--body", R"({"message":"x"})"},
       "--body: 1 of 1 entry of the body cannot be sent; nothing was sent:\nentry 1 (line 1): "},
  };
  for (const auto& c : cases) {
    auto r = s.Pn(c.args);
    // c.args.back() labels the case in failure output.
    EXPECT_EQ(r.status, 1) << c.args.back() << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find("FAILED\n" + c.message), std::string::npos) << c.args.back() << "\n" << r.err;
  }
  // None of the bad inputs led to a push request.
  EXPECT_TRUE(s.PushRequests().empty());
}

TEST(MessageCommands, RequestOrderOfOneSend) {
  Session s;
  RunOptions uncached = s.Options();
  // Switching the cache off forces the full resolution, so every step shows up in the log.
  uncached.env["PN_CACHE"] = "off";
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"x"})"}, uncached);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> seen;
  json::Value requests = s.sandbox().Requests();
  for (const auto& q : requests.items()) seen.push_back(q.find("method")->text() + " " + q.find("path")->text());
  // The login's token request, the start's renewal, then the command's own.
  ASSERT_GE(seen.size(), 5u);
  // The last five requests are the command's own.
  std::vector<std::string> tail(seen.end() - 5, seen.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"GET /v2/resource_keys", "GET /v2/resource_instances",
                                            "GET /v2/resource_instances", "POST /identity/token",
                                            "POST /velora/v1/apps/c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b/messages"}));
}

TEST(MessageCommands, RenewedSessionIsWrittenBackPrivately) {
  Session s;
  std::string before = ReadFile(s.HostConfigPath());
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"x"})"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string after = ReadFile(s.HostConfigPath());
  // Renewal during the command rewrites the host configuration.
  EXPECT_NE(before, after);
  auto doc = json::Parse(after);
  ASSERT_TRUE(doc) << after;
  // The stored access token keeps its "Bearer " prefix.
  EXPECT_EQ(doc->find("IAMToken")->text().rfind("Bearer ", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(s.HostConfigPath().c_str(), &st), 0);
  // The rewritten file must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(MessageCommands, TraceNeverShowsSecrets) {
  Session s;
  std::string trace = s.work().File("trace.log");
  auto options = s.Options();
  // Tracing goes to a file in the working folder.
  options.env["ORBIT_TRACE"] = trace;
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"x"})"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  auto config = json::Parse(ReadFile(s.HostConfigPath()));
  ASSERT_TRUE(config);
  std::string log = ReadFile(trace);
  // The trace must actually log requests, or the absence checks below would pass on an empty log.
  ASSERT_NE(log.find("REQUEST:"), std::string::npos) << log.substr(0, 500);
  // substr(7) drops the 7-character "Bearer " prefix.
  std::string access = config->find("IAMToken")->text().substr(7);
  std::string refresh = config->find("IAMRefreshToken")->text();
  // Searching for a 40-character prefix of the access token catches it even if only part of it
  // appears.
  for (const std::string& secret : {access.substr(0, 40), refresh, std::string("push-demo-apikey")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST(MessageCommands, PlatformFailuresEndWithFailed) {
  Session s;
  struct Case {
    std::string rules;
    std::string message;
  };
  // An empty expected message checks only that "FAILED\n" appears, for a dropped connection and an
  // HTML body. A 401 on the key lookup is reported as a missing API key.
  const Case cases[] = {
      {R"([{"path":"/velora/*","status":500,"body":{"message":"push is down"}}])", "push is down"},
      {R"([{"path":"/velora/*","drop":true}])", ""},
      {R"([{"path":"/velora/*","status":200,"body":"<html>","content_type":"text/html"}])", ""},
      {R"([{"path":"/v2/resource_keys","status":401,"body":{"errors":[{"message":"bad token"}]}}])",
       "Api key not found for instance push-demo."},
  };
  RunOptions uncached = s.Options();  // every command resolves through the controller
  uncached.env["PN_CACHE"] = "off";
  for (const auto& c : cases) {
    s.sandbox().SetFaults(c.rules);
    auto r = s.Pn({"message", "send", "--message", R"({"alert":"x"})"}, uncached);
    EXPECT_EQ(r.status, 1) << c.rules << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find("FAILED\n" + c.message), std::string::npos) << c.rules << "\n" << r.err;
  }
  // Clears the fault rules so they do not outlive this test's commands.
  s.sandbox().SetFaults("[]");
}

}  // namespace
}  // namespace pn::testing::e2e
