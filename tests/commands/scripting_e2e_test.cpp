// The message commands as scripts use them: documents alone on standard
// output, --query, JSON from standard input, bounded "@" inputs and the plain
// delivery status whatever the colour setting.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <chrono>

#include "base/json/write.h"
#include "commands/message_e2e_fixture.h"
#include "terminal/colors.h"

namespace pn::testing::e2e {
namespace {

std::string Canonical(const json::Value& v) {
  return json::Write(v, {.indent = "", .escape_html = true, .sort_keys = true});
}

json::Value ParseOrThrow(const std::string& text) {
  auto doc = json::Parse(text);
  if (!doc) throw std::runtime_error("not JSON: " + text);
  return *doc;
}

// The body of the last push service request: what the service stored and
// answered, less the message ID it added.
json::Value LastPushBody(const Session& s) {
  json::Value requests = s.sandbox().Requests();
  // Scans newest first, so the first request whose path starts with /velora/ is the latest push
  // request.
  for (auto it = requests.items().rbegin(); it != requests.items().rend(); ++it)
    if (it->find("path")->text().rfind("/velora/", 0) == 0) return ParseOrThrow(it->find("body")->text());
  throw std::runtime_error("no push request");
}

json::Value WithoutMessageId(json::Value doc) {
  json::Object kept;
  // Keeps every other member in its order.
  for (const auto& m : doc.members())
    if (m.key != "messageId") kept.push_back(m);
  return json::Value(std::move(kept));
}

// The "&" and the URL's slashes make the escaping of both sides matter in the comparisons.
const char* kMessage = R"({"alert":"Hi & bye","url":"https://example.com/x"})";

TEST(DocumentOutput, JsonIsTheServiceAnswerAloneWithProgressOnStandardError) {
  Session s;
  auto sent =
      s.Pn({"message", "send", "--message", kMessage, "--target", R"({"platforms":["G"]})", "--output", "json"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  // Standard error holds only the progress line; standard output holds only the document.
  EXPECT_EQ(sent.err, "Sending message...\n");
  json::Value answer = JsonOutput(sent.out);
  // The answer is the stored request body plus the messageId it received.
  EXPECT_EQ(Canonical(WithoutMessageId(answer)), Canonical(LastPushBody(s)));
  const std::string id = answer.find("messageId")->text();

  auto bulk = s.Pn({"message", "send-in-bulk", "--body", R"([{"message":{"alert":"a"}},{"message":{"alert":"b"}}])",
                    "--output", "Json"});
  ASSERT_EQ(bulk.status, 0) << bulk.err;
  EXPECT_EQ(bulk.err, "Sending bulk messages...\n");
  json::Value answers = JsonOutput(bulk.out);
  json::Value bodies = LastPushBody(s);
  ASSERT_EQ(answers.items().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(Canonical(WithoutMessageId(answers.items()[i])), Canonical(bodies.items()[i]));

  auto got = s.Pn({"message", "get", "--message_id", id, "--output", "JSON"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "Retrieving message details...\n");
  json::Value stored = JsonOutput(got.out);
  json::Value expected = answer;
  // get returns the send answer with a status member added, here SENT.
  expected.set("status", json::Value("SENT"));
  EXPECT_EQ(Canonical(stored), Canonical(expected));
}

TEST(DocumentOutput, YamlIsOneDocumentWithProgressOnStandardError) {
  Session s;
  auto sent = s.Pn({"message", "send", "--message", kMessage, "--output", "YAML"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.err, "Sending message...\n");
  // LoadAll counts the documents; progress text on standard output would make a second one or
  // break the parse.
  auto docs = YAML::LoadAll(sent.out);
  ASSERT_EQ(docs.size(), 1u) << sent.out;
  EXPECT_EQ(docs[0]["message"]["alert"].as<std::string>(), "Hi & bye");
  const std::string id = docs[0]["messageId"].as<std::string>();

  auto bulk = s.Pn({"message", "send-in-bulk", "--body", R"([{"message":{"alert":"a"}}])", "--output", "yaml"});
  ASSERT_EQ(bulk.status, 0) << bulk.err;
  EXPECT_EQ(bulk.err, "Sending bulk messages...\n");
  docs = YAML::LoadAll(bulk.out);
  ASSERT_EQ(docs.size(), 1u) << bulk.out;
  // The bulk answer is one document holding a sequence.
  EXPECT_EQ(docs[0][0]["message"]["alert"].as<std::string>(), "a");

  auto got = s.Pn({"message", "get", "--message_id", id, "--output", "yaml"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "Retrieving message details...\n");
  docs = YAML::LoadAll(got.out);
  ASSERT_EQ(docs.size(), 1u) << got.out;
  EXPECT_EQ(docs[0]["messageId"].as<std::string>(), id);
  EXPECT_EQ(docs[0]["status"].as<std::string>(), "SENT");
}

TEST(Query, NarrowsTheDocumentInTheChosenForm) {
  Session s;
  auto id_only = s.Pn({"message", "send", "--message", kMessage, "--query", "messageId", "--output", "json"});
  ASSERT_EQ(id_only.status, 0) << id_only.err;
  json::Value id = JsonOutput(id_only.out);
  ASSERT_TRUE(id.is_string()) << id_only.out;
  // A string result is printed as a bare JSON string and a newline.
  EXPECT_EQ(id_only.out, "\"" + id.text() + "\"\n");

  // Without --output: the result as a one-column table headed by the last
  // segment of the query; no "OK", no summary.
  auto alert = s.Pn({"message", "send", "--message", kMessage, "--query", "message.alert"});
  ASSERT_EQ(alert.status, 0) << alert.err;
  // The column and its value are padded with three trailing spaces.
  EXPECT_EQ(alert.out, "Sending message...\nalert   \nHi & bye   \n");

  auto ids = s.Pn({"ms", "send-in-bulk", "--body", R"([{"message":{"alert":"a"}},{"message":{"alert":"b"}}])",
                   "--query", "[].message.alert", "--output", "json"});
  ASSERT_EQ(ids.status, 0) << ids.err;
  EXPECT_EQ(Canonical(JsonOutput(ids.out)), R"(["a","b"])");

  // `get` queries the document JSON output shows, "status" included.
  struct Case {
    std::vector<std::string> flags;
    std::string out;
  };
  const Case cases[] = {
      {{"--query", "status", "--output", "json"}, "\"SENT\"\n"},
      {{"--query", "{s: status, a: message.alert}", "--output", "json"},
       "{\n  \"a\": \"Hi \\u0026 bye\",\n  \"s\": \"SENT\"\n}\n"},
      {{"--query", "status", "--output", "yaml"}, "SENT\n\n"},
      {{"--query", "status"}, "Retrieving message details...\nstatus   \nSENT   \n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"message", "get", "--message_id", id.text()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = s.Pn(args);
    EXPECT_EQ(r.status, 0) << c.flags[1] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.flags[1];
  }
}

TEST(Query, MalformedFailsBeforeAnythingIsSent) {
  Session s;
  const std::size_t before = s.CommandRequests();
  const std::vector<std::vector<std::string>> cases = {
      {"message", "send", "--message", kMessage, "--query", "message.[", "--output", "json"},
      {"message", "send", "--message", kMessage, "--query", "message.["},
      {"message", "send-in-bulk", "--body", "[]", "--query", "nope(@)"},
      {"message", "get", "--message_id", "x", "--query", "a[?"},
  };
  for (const auto& args : cases) {
    auto r = s.Pn(args);
    // args[5] is the query in every case.
    EXPECT_EQ(r.status, 1) << args[5];
    EXPECT_EQ(r.out, "") << args[5];
    EXPECT_EQ(r.err.rfind("FAILED\n--query: ", 0), 0u) << r.err;
    EXPECT_GT(r.err.size(), std::string("FAILED\n--query: \n\n").size()) << r.err;  // the evaluator's reason
  }
  EXPECT_EQ(s.CommandRequests(), before);
}

TEST(StandardInput, FeedsOneFlag) {
  Session s;
  auto options = s.Options();
  // "@-" reads this input.
  options.input = kMessage;
  auto sent =
      s.Pn({"message", "send", "--message", "@-", "--target", R"({"platforms":["A"]})", "--output", "json"}, options);
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(LastPushBody(s).find("message")->find("alert")->text(), "Hi & bye");

  options.input = R"([{"message":{"alert":"from stdin"}}])";
  auto bulk = s.Pn({"message", "send-in-bulk", "--body", "@-"}, options);
  ASSERT_EQ(bulk.status, 0) << bulk.err;
  EXPECT_EQ(LastPushBody(s).items()[0].find("message")->find("alert")->text(), "from stdin");
}

TEST(StandardInput, TwoReadersFailBeforeAnyRequest) {
  Session s;
  const std::size_t before = s.CommandRequests();
  auto options = s.Options();
  options.input = kMessage;
  // The error names every flag given as "@-", in the order they were given.
  auto r = s.Pn({"message", "send", "--message", "@-", "--settings", "@-", "--target", "@-"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "FAILED\nOnly one flag can read standard input, but --message, --settings and --target are given as "
            "@-.\n\n");
  r = s.Pn({"message", "send", "--message", "@-", "--target", "@-", "--output", "json"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--message and --target are given as @-."), std::string::npos) << r.err;
  // Neither refusal sent a request.
  EXPECT_EQ(s.CommandRequests(), before);
}

TEST(BoundedInput, EndlessAndOversizedInputsFailWithinSeconds) {
  Session s;
  // A sparse regular file just over the limit, refused without reading it.
  std::string big = s.work().File("big.json");
  WriteFile(big, "");
  // Makes a sparse file of 256L << 20 = 268435456 bytes plus one, one byte past the limit, without
  // writing its contents.
  ASSERT_EQ(::truncate(big.c_str(), (256L << 20) + 1), 0);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string reason;
  };
  // The shell cases make standard input a pipe, not a file; "$0" expands to the plug-in path
  // passed after the script.
  const Case cases[] = {
      {PluginPath(),
       {"message", "send", "--message", "@/dev/zero"},
       "--message: read /dev/zero: input larger than 256 MiB"},
      {PluginPath(),
       {"message", "send", "--message", "@big.json"},
       "--message: read big.json: input larger than 256 MiB"},
      // A bulk body has no size limit, but one that cannot be a list stops
      // being read at once.
      {"/bin/sh",
       {"-c", "cat /dev/zero | \"$0\" message send-in-bulk --body @-", PluginPath()},
       "--body: invalid character byte 0x00 looking for beginning of value (line 1, column 1)"},
      {"/bin/sh",
       {"-c", "head -c 300000000 /dev/zero | \"$0\" message send --message @-", PluginPath()},
       "--message: read standard input: input larger than 256 MiB"},
  };
  // What the command holds without a large input; under AddressSanitizer
  // every byte held costs an eighth more in shadow memory.
  constexpr long kLimitKiB = 256 << 10;
#if defined(__SANITIZE_ADDRESS__)
  // One eighth of 262144 KiB, which is 32768 KiB.
  constexpr long kShadowKiB = kLimitKiB / 8;
#else
  constexpr long kShadowKiB = 0;
#endif
  auto small = s.Options();
  small.input = "[";
  // Invalid JSON fails at once, so its peak memory serves as the baseline without a large input.
  auto baseline = s.Pn({"message", "send", "--message", "@-"}, small);
  ASSERT_EQ(baseline.status, 1) << baseline.err;
  for (const auto& c : cases) {
    auto options = s.Options();
    // The 20-second timeout only bounds the run; each case must finish before it.
    options.timeout_ms = 20000;
    auto start = std::chrono::steady_clock::now();
    auto r = testing::Run(c.program, c.args, options);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(r.timed_out) << c.reason << " after " << seconds << " s";
    EXPECT_EQ(r.status, 1) << c.reason;
    EXPECT_NE(r.err.find("FAILED\n" + c.reason + "\n"), std::string::npos) << r.err;
    // Refusing holds the limit and a few MiB, not the limit twice over.
    EXPECT_LT(r.max_rss_kib, baseline.max_rss_kib + kLimitKiB + kShadowKiB + (32 << 10)) << c.reason;
  }
  // None of the refused inputs produced a push request.
  EXPECT_TRUE(s.PushRequests().empty());
}

TEST(PlainStatus, GetShowsTheSameStatusWithColoursForced) {
  Session s;
  auto sent = s.Pn({"message", "send", "--message", kMessage, "--output", "json"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  const std::string id = JsonOutput(sent.out).find("messageId")->text();
  auto coloured = s.Options();
  // Forces coloured output even though standard output is not a terminal.
  coloured.env["ORBIT_COLOR"] = "true";

  auto json = s.Pn({"message", "get", "--message_id", id, "--output", "json"}, coloured);
  ASSERT_EQ(json.status, 0) << json.err;
  // The JSON status is the plain word even with colours forced.
  EXPECT_EQ(JsonOutput(json.out).find("status")->text(), "SENT");

  auto plain = s.Pn({"message", "get", "--message_id", id});
  auto table = s.Pn({"message", "get", "--message_id", id}, coloured);
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out, plain.out);  // the listing itself is coloured
  // Stripping the colour codes leaves exactly the plain listing.
  EXPECT_EQ(terminal::Decolorize(table.out), plain.out);
}

}  // namespace
}  // namespace pn::testing::e2e
