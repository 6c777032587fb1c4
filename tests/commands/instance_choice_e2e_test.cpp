// Naming the instance for one command: --instance over PN_INSTANCE over
// ./config.json, from any folder; `get` hands the choice to its child. And
// --dry-run, which resolves the instance as usual but sends nothing.
#include <gtest/gtest.h>

#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

constexpr const char* kDemoGuid = "c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b";
constexpr const char* kLondonGuid = "9e8d7c6b-5a4f-4e3d-9c2b-1a0f9e8d7c6b";
const std::vector<std::string> kSend = {"message", "send", "--message", R"({"alert":"x"})", "--output", "json"};

TEST(InstanceChoice, FlagOverSettingOverInstanceFile) {
  Session s;  // ./config.json names push-demo
  struct Case {
    std::vector<std::string> flags;
    std::optional<std::string> setting;
    const char* guid;
  } cases[] = {
      {{}, std::nullopt, kDemoGuid},
      {{}, "", kDemoGuid},  // empty counts as not set
      {{}, "push-london", kLondonGuid},
      {{"--instance", "push-demo"}, "push-london", kDemoGuid},
      {{"--instance=push-london"}, std::nullopt, kLondonGuid},
  };
  for (const auto& c : cases) {
    auto options = s.Options();
    options.env["PN_INSTANCE"] = c.setting;
    std::vector<std::string> args = kSend;
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = s.Pn(args, options);
    const std::string label = c.setting.value_or("(unset)") + " " + (c.flags.empty() ? "" : c.flags.back());
    ASSERT_FALSE(s.PushRequests().empty()) << label << r.err;
    EXPECT_EQ(s.PushRequests().back(), "POST /velora/v1/apps/" + std::string(c.guid) + "/messages") << label;
  }
}

TEST(InstanceChoice, WorksFromAFolderWithoutInstanceFile) {
  Session s;
  TempDir elsewhere;
  auto options = s.Options();
  options.cwd = elsewhere.path();
  auto sent = s.Pn({"message", "send", "--message", R"({"alert":"x"})", "--instance", "push-demo", "--output", "json"},
                   options);
  ASSERT_EQ(sent.status, 0) << sent.err;
  const std::string id = JsonOutput(sent.out).find("messageId")->text();

  // The child that fetches the status runs in the same folder: it gets the
  // instance through PN_INSTANCE, however the parent was told.
  for (bool by_flag : {true, false}) {
    auto get_options = options;
    std::vector<std::string> args = {"message", "get", "--message_id", id, "--output", "json"};
    if (by_flag)
      args.insert(args.end(), {"--instance", "push-demo"});
    else
      get_options.env["PN_INSTANCE"] = "push-demo";
    auto got = s.Pn(args, get_options);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(JsonOutput(got.out).find("status")->text(), "SENT") << by_flag;
  }

  // Named nowhere: the notice and the failure on standard error, nothing
  // on standard output in json mode.
  auto unnamed = s.Pn(kSend, options);
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_EQ(unnamed.out, "");
  EXPECT_NE(unnamed.err.find("Config not found... "), std::string::npos) << unnamed.err;
  EXPECT_NE(unnamed.err.find("FAILED\nApi key not found for instance ."), std::string::npos) << unnamed.err;
}

TEST(DryRun, SendPrintsTheBodyAndSendsNothing) {
  Session s;
  const std::size_t pushes = s.PushRequests().size();
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi","url":"u"})", "--target", R"({"platforms":["A"]})",
                 "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n  \"message\": {\n    \"alert\": \"Hi\",\n    \"url\": \"u\"\n  },\n"
            "  \"target\": {\n    \"platforms\": [\n      \"A\"\n    ]\n  }\n}\n");
  auto yaml = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})", "--dry-run", "--output", "yaml"});
  ASSERT_EQ(yaml.status, 0) << yaml.err;
  EXPECT_EQ(yaml.out, "message:\n  alert: Hi\n\n");  // as every YAML document prints
  EXPECT_EQ(s.PushRequests().size(), pushes);

  // The instance is resolved as usual, so a wrong one shows; the input is
  // checked before any request.
  auto wrong = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})", "--dry-run", "--instance", "nope"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("FAILED\nApi key not found for instance nope."), std::string::npos) << wrong.err;
  const std::size_t before = s.CommandRequests();
  auto misspelt = s.Pn({"message", "send", "--message", R"({"alert":"Hi","urll":"u"})", "--dry-run"});
  EXPECT_EQ(misspelt.status, 1);
  EXPECT_EQ(s.CommandRequests(), before);
  EXPECT_EQ(s.PushRequests().size(), pushes);
}

}  // namespace
}  // namespace pn::testing::e2e
