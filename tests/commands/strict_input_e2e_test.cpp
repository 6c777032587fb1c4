// What the user types is read strictly: a member the message model does not
// know, or JSON that does not parse, ends the command before anything is
// sent, naming the flag, the member and the member most likely meant.
#include <gtest/gtest.h>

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
      {{"--message", kMessage, "--target", R"({"tagNames":["a"],"x":{}})"}, R"(--target: unknown member "x")"},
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

TEST(StrictInput, MessagesAreTranslated) {
  Session s;
  auto options = s.Options();
  options.env["LC_ALL"] = "de_DE.UTF-8";
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"x"})", "--target", R"({"deviceId":["d1"]})"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(R"(--target: unbekanntes Element "deviceId" (meinten Sie "deviceIds"?))"), std::string::npos)
      << r.err;
  EXPECT_TRUE(s.PushRequests().empty());
}

}  // namespace
}  // namespace pn::testing::e2e
