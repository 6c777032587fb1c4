// What the user types is read strictly: a member the message model does not
// know, or JSON that does not parse, ends the command before anything is
// sent, naming the flag, the member and the member most likely meant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

TEST(StrictInput, UnknownMembersAreRefusedAndNothingIsSent) {
  Session s;
  WriteFile(s.work().File("settings.json"), R"({"gcm":{"lights":{"ledOnMs":300,"ledOfMs":100}}})");
  const char* kMessage = R"({"alert":"x"})";
  const std::size_t before = s.CommandRequests();
  struct Case {
    std::vector<std::string> flags;
    std::string reason;  // after "FAILED\n"
  };
  const Case cases[] = {
      {{"--message", R"({"alert":"x","URL":"u"})"}, R"(--message: unknown member "URL" (did you mean "url"?))"},
      {{"--message", kMessage, "--target", R"({"deviceId":["d1"]})"},
       R"(--target: unknown member "deviceId" (did you mean "deviceIds"?))"},
      {{"--message", kMessage, "--settings", R"({"apns":{"badgee":1}})"},
       R"(--settings: unknown member "apns.badgee" (did you mean "badge"?))"},
      {{"--message", kMessage, "--settings", R"({"fcm":{"sound":"s"}})"},
       R"(--settings: unknown member "fcm" (did you mean "gcm"?))"},
      {{"--message", kMessage, "--settings", "@settings.json"},
       R"(--settings: unknown member "gcm.lights.ledOfMs" (did you mean "ledOnMs"?))"},
      {{"--message", "Hi"}, "--message: invalid character 'H' looking for beginning of value (line 1, column 1)"},
      {{"--message", kMessage, "--target", R"({"tagNames":["a"],"x":{}})"},
       R"(--target: unknown member "x" (valid members: deviceIds, userIds, platforms, tagNames))"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"message", "send"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    for (const char* output : {"table", "json"}) {
      args.push_back("--output");
      args.push_back(output);
      auto r = s.Pn(args);
      EXPECT_EQ(r.status, 1) << c.reason;
      EXPECT_NE(r.err.find("FAILED\n" + c.reason + "\n\n"), std::string::npos) << r.err;
      args.resize(args.size() - 2);
    }
  }
  // Refused before the instance is even looked up.
  EXPECT_EQ(s.CommandRequests(), before);

  // Free JSON inside a payload is the user's own: sent as given.
  auto sent = s.Pn({"message", "send", "--message", kMessage, "--settings",
                    R"({"apns":{"payload":{"anyName":{"deep":true}}}})", "--output", "json"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(s.PushRequests().size(), 1u);
}

// Runs each case as `message ARGS...` and expects FAILED with `reason`,
// exit status 1 and no request of the command at all.
struct Refusal {
  std::vector<std::string> args;
  std::string reason;  // after "FAILED\n"
};

void ExpectRefused(const Session& s, const std::vector<Refusal>& cases) {
  const std::size_t before = s.CommandRequests();
  for (const auto& c : cases) {
    std::vector<std::string> args = {"message"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = s.Pn(args);
    EXPECT_EQ(r.status, 1) << c.reason;
    // A reason ending in a blank is the start of the line; the rest is the reader's.
    const std::string line = c.reason.ends_with(" ") ? c.reason : c.reason + "\n\n";
    EXPECT_NE(r.err.find("FAILED\n" + line), std::string::npos) << r.err;
  }
  EXPECT_EQ(s.CommandRequests(), before);
  EXPECT_TRUE(s.PushRequests().empty());
}

const char* const kMessage = R"({"alert":"x"})";

TEST(StrictInput, ATargetNamingNoOneIsRefused) {
  Session s;
  const char* const kNoOne = "--target: names no recipient; leave --target out to send to every device";
  ExpectRefused(
      s, {
             {{"send", "--message", kMessage, "--target", R"({"deviceIds":[]})"}, kNoOne},
             {{"send", "--message", kMessage, "--target", "{}"}, kNoOne},
             {{"send", "--message", kMessage, "--target", R"({"userIds":[],"tagNames":null})", "--dry-run"}, kNoOne},
             {{"send-in-bulk", "--body", R"([{"message":{"alert":"a"},"target":{"deviceIds":[]}}])"},
              "--body: 1 of 1 entry of the body cannot be sent; nothing was sent:\n"
              R"(entry 1: "target" names no recipient; leave it out to send to every device)"},
         });
  // null is no target at all: a broadcast, as without the flag.
  auto r = s.Pn({"message", "send", "--message", kMessage, "--target", "null", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(JsonOutput(r.out).find("target"), nullptr) << r.out;
  EXPECT_TRUE(s.PushRequests().empty());
}

TEST(StrictInput, CampaignEntriesWithoutAMessageFailTheFirstPass) {
  Session s;
  constexpr std::size_t kGood = 20000;
  std::string good;
  for (std::size_t i = 0; i < kGood; ++i) good += R"({"message":{"alert":"m)" + std::to_string(i) + "\"}}\n";
  const char* const kNoMessage = R"("message" is missing or null; every entry needs a message)";
  struct Case {
    const char* last;
    std::string reason;
  };
  const Case cases[] = {
      {R"({"target":{"deviceIds":["x"]}})", kNoMessage},
      {R"({"message":null})", kNoMessage},
      {"null", "the entry is null; every entry needs a message"},
  };
  const std::string where = "entry 20001 (line 20001): ";
  std::vector<Refusal> refusals;
  for (const auto& c : cases) {
    WriteFile(s.work().File("campaign.jsonl"), good + c.last + "\n");
    const std::string reason =
        "--body: 1 of 20001 entries of the body cannot be sent; nothing was sent:\n" + where + c.reason;
    for (bool dry_run : {false, true}) {
      std::vector<std::string> args = {"message", "send-in-bulk", "--body", "@campaign.jsonl"};
      if (dry_run) args.push_back("--dry-run");
      const std::size_t before = s.CommandRequests();
      auto r = s.Pn(args);
      EXPECT_EQ(r.status, 1) << c.last << (dry_run ? " (dry run)" : "");
      EXPECT_NE(r.err.find("FAILED\n" + reason + "\n\n"), std::string::npos) << r.err;
      EXPECT_EQ(s.CommandRequests(), before);
    }
  }
  EXPECT_TRUE(s.PushRequests().empty());
}

// Invalid UTF-8 (Latin-1 "café"), a lone surrogate and a member given twice,
// in each flag that takes JSON.
TEST(StrictInput, TextThatIsNotWhatWasTypedIsRefusedInEveryFlag) {
  Session s;
  const std::string latin1 = "caf\xe9";
  const std::string body = "--body: 1 of 1 entry of the body cannot be sent; nothing was sent:\nentry 1: ";
  ExpectRefused(
      s,
      {
          {{"send", "--message", "{\"alert\":\"" + latin1 + "\"}"},
           R"(--message: invalid UTF-8 in "alert" (line 1, column 14))"},
          {{"send", "--message", R"({"alert":"\ud800"})"},
           R"(--message: unpaired surrogate \ud800 in "alert" (line 1, column 11))"},
          {{"send", "--message", R"({"alert":"first","alert":"second"})"}, R"(--message: member "alert" given twice)"},
          {{"send", "--message", kMessage, "--settings", "{\"apns\":{\"payload\":{\"t\":\"" + latin1 + "\"}}}"},
           R"(--settings: invalid UTF-8 in "apns.payload.t" (line 1, column 29))"},
          {{"send", "--message", kMessage, "--settings", R"({"gcm":{"sound":"\udc00\ud800"}})"},
           R"(--settings: unpaired surrogate \udc00 in "gcm.sound" (line 1, column 18))"},
          {{"send", "--message", kMessage, "--settings", R"({"apns":{"payload":{"a":1,"a":2}}})"},
           R"(--settings: member "apns.payload.a" given twice)"},
          {{"send", "--message", kMessage, "--target", "{\"tagNames\":[\"" + latin1 + "\"]}"},
           R"(--target: invalid UTF-8 in "tagNames[0]" (line 1, column 18))"},
          {{"send", "--message", kMessage, "--target", R"({"userIds":["\uDBFF"]})"},
           R"(--target: unpaired surrogate \uDBFF in "userIds[0]" (line 1, column 14))"},
          {{"send", "--message", kMessage, "--target", R"({"deviceIds":["d1"],"deviceIds":["d2"]})"},
           R"(--target: member "deviceIds" given twice)"},
          {{"send-in-bulk", "--body", "[{\"message\":{\"alert\":\"" + latin1 + "\"}}]"},
           body + R"(invalid UTF-8 in "message.alert" (line 1, column 25))"},
          {{"send-in-bulk", "--body", R"([{"message":{"alert":"\ud83d"}}])"},
           body + R"(unpaired surrogate \ud83d in "message.alert" (line 1, column 22))"},
          {{"send-in-bulk", "--body", R"([{"message":{"alert":"a"},"message":{"alert":"b"}}])"},
           body + R"(member "message" given twice)"},
      });
}

// Errors about the input name the flag, and the entry where there is one.
TEST(StrictInput, InputErrorsNameTheirFlag) {
  Session s;
  WriteFile(s.work().File("bom.json"), "\xEF\xBB\xBF[{\"message\":{\"alert\":\"a\"}}]");
  ExpectRefused(
      s, {
             {{"send", "--message", "@nofile.json"}, "--message: open nofile.json: No such file or directory"},
             {{"send", "--message", kMessage, "--target", "@nofile.json"},
              "--target: open nofile.json: No such file or directory"},
             {{"send-in-bulk", "--body", "@nofile.json"}, "--body: open nofile.json: No such file or directory"},
             {{"send-in-bulk", "--body", R"([{"message":{"alert":"a"}},])"},
              "--body: after entry 1: invalid character ']' looking for beginning of value (line 1, column 28)"},
             {{"send-in-bulk", "--body", ""}, "--body: unexpected end of JSON input"},
             {{"send-in-bulk", "--body", "@bom.json"},
              "--body: begins with a byte order mark; save the body as UTF-8 without one"},
             {{"send-in-bulk", "--body", R"("text")"}, "--body: error unmarshalling []pushservicev1.SendMessageBody: "},
             {{"send", "--message", kMessage, "--query", "bad["}, "--query: "},
             {{"send", "--message", kMessage, "--settings", R"({"android":{}})"},
              R"(--settings: unknown member "android" (valid members: apns, gcm, firefoxWeb, chromeWeb, safariWeb, )"
              R"(chromeAppExt))"},
         });
}

TEST(StrictInput, MessagesAreTranslated) {
  Session s;
  auto options = s.Options();
  options.env["LC_ALL"] = "de_DE.UTF-8";
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"x"})", "--target", R"({"deviceId":["d1"]})"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(R"(--target: unbekanntes Element "deviceId" (meinten Sie "deviceIds"?))"), std::string::npos)
      << r.err;
  auto empty = s.Pn({"message", "send", "--message", R"({"alert":"x"})", "--target", "{}"}, options);
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("--target: nennt keinen Empfänger; lassen Sie --target weg, um an alle Geräte zu senden"),
            std::string::npos)
      << empty.err;
  EXPECT_TRUE(s.PushRequests().empty());
}

}  // namespace
}  // namespace pn::testing::e2e
