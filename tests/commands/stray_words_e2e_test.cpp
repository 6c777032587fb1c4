// What a command cannot act on ends it before anything is sent: a word
// whose flag name was forgotten, a misspelt output format, a file to write
// in a folder that cannot hold it, an instance that is not named or not
// there (with what to do instead).
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/message_e2e_fixture.h"
#include "testing/mounts.h"

namespace pn::testing::e2e {
namespace {

constexpr const char* kMessage = R"({"alert":"only for dev-1"})";

// Runs `args` and expects exit status 1 with `reason` after "FAILED".
void ExpectRefused(const Session& s, const std::vector<std::string>& args, const std::string& reason,
                   const RunOptions* options = nullptr) {
  auto r = options ? s.Pn(args, *options) : s.Pn(args);
  EXPECT_EQ(r.status, 1) << reason;
  EXPECT_NE(r.err.find("FAILED\n" + reason + "\n\n"), std::string::npos) << r.err;
}

TEST(StrayWords, ActingCommandsRefuseThemBeforeAnyRequest) {
  Session s;
  const std::size_t before = s.CommandRequests();
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const Case cases[] = {
      {{"message", "send", "--message", kMessage, R"({"deviceIds":["dev-1"]})"},
       R"(unexpected argument "{\"deviceIds\":[\"dev-1\"]}": send takes flags only )"
       "(a forgotten flag name such as --target?)"},
      {{"ms", "send", "--message", kMessage, "--", "--target"},
       R"(unexpected argument "--target": send takes flags only (a forgotten flag name such as --target?))"},
      {{"ms", "send-in-bulk", "--body", R"([{"message":{"alert":"a"}}])", "--dry-run", "all"},
       R"(unexpected argument "all": send-in-bulk takes flags only)"},
      {{"message", "get", "m1", "--message_id", "m2"}, R"(unexpected argument "m1": get takes flags only)"},
      {{"message", "message-status", "--message_id", "m1", "m2"},
       R"(unexpected argument "m2": message-status takes flags only)"},
      {{"init", "push-demo"}, R"(unexpected argument "push-demo": init takes flags only)"},
  };
  for (const auto& c : cases) {
    auto r = s.Pn(c.args);
    EXPECT_EQ(r.status, 1) << c.reason;
    EXPECT_EQ(r.err, "FAILED\n" + c.reason + "\n\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(s.CommandRequests(), before);
  EXPECT_TRUE(s.PushRequests().empty());
  EXPECT_EQ(ReadFile(s.work().File("config.json")), R"({"instance_name": "push-demo"})");

  // In the user's language.
  auto options = s.Options();
  options.env["LC_ALL"] = "de_DE.UTF-8";
  ExpectRefused(s, {"init", "x"}, R"(unerwartetes Argument "x": init nimmt nur Flags an)", &options);

  // Help and the groups still take their command words.
  auto help = s.Pn({"help", "message", "send"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("orbit pn message send --message MESSAGE"), std::string::npos) << help.out;
  auto group = s.Pn({"ms", "sned"});
  EXPECT_EQ(group.status, 1);
  EXPECT_NE(group.err.find("unknown command \"sned\" for \"pn message\""), std::string::npos) << group.err;
  EXPECT_EQ(s.CommandRequests(), before);
}

TEST(OutputFormat, OnlyJsonYamlAndTablePass) {
  Session s;
  const std::size_t before = s.CommandRequests();
  struct Case {
    std::string format, reason;
  };
  const Case cases[] = {
      {"yml", R"(--output: unknown format "yml" (did you mean "yaml"?); use json, yaml or table)"},
      {"jsno", R"(--output: unknown format "jsno" (did you mean "json"?); use json, yaml or table)"},
      {"Tabel", R"(--output: unknown format "Tabel" (did you mean "table"?); use json, yaml or table)"},
      {"text", R"(--output: unknown format "text"; use json, yaml or table)"},
  };
  for (const auto& c : cases) {
    ExpectRefused(s, {"message", "send", "--message", kMessage, "--output", c.format}, c.reason);
    ExpectRefused(s, {"ms", "send-in-bulk", "--body", R"([{"message":{"alert":"a"}}])", "--output=" + c.format},
                  c.reason);
    ExpectRefused(s, {"message", "get", "--message_id", "m1", "--output", c.format}, c.reason);
  }
  EXPECT_EQ(s.CommandRequests(), before);

  // Any letter case passes; an empty value counts as not given.
  auto yaml = s.Pn({"message", "send", "--message", kMessage, "--output", "YAML"});
  EXPECT_EQ(yaml.status, 0) << yaml.err;
  EXPECT_NE(yaml.out.find("messageId: "), std::string::npos) << yaml.out;
  auto empty = s.Pn({"message", "send", "--message", kMessage, "--output", ""});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_NE(empty.out.find("OK\n"), std::string::npos) << empty.out;
  EXPECT_NE(empty.out.find("Accepted"), std::string::npos) << empty.out;
  EXPECT_EQ(s.PushRequests().size(), 2u);
}

TEST(CampaignFiles, TheirFoldersAreCheckedBeforeAnyRequest) {
  Session s;
  WriteFile(s.work().File("bulk.json"), R"([{"message":{"alert":"a"}},{"message":{"alert":"b"}}])");
  TempDir read_only_dir;
  const std::size_t before = s.CommandRequests();
  struct Case {
    std::string flag, path, reason;
  };
  std::vector<Case> cases = {
      {"--save-failed", "/no/such/dir/retry.jsonl",
       "--save-failed: the folder /no/such/dir cannot be written to: No such file or directory"},
      {"--journal", "/no/dir/j", "--journal: the folder /no/dir cannot be written to: No such file or directory"},
      {"--journal", "bulk.json/j", "--journal: the folder bulk.json cannot be written to: Not a directory"},
      {"--save-failed", read_only_dir.path(),
       "--save-failed: " + read_only_dir.path() + " is a folder; name a file in it"},
  };
  for (const auto& c : cases)
    for (bool dry_run : {false, true}) {
      std::vector<std::string> args = {"ms", "send-in-bulk", "--body", "@bulk.json", c.flag, c.path};
      if (dry_run) args.push_back("--dry-run");
      ExpectRefused(s, args, c.reason);
    }

  ReadOnlyFolder read_only(read_only_dir.path());
  if (read_only.ok()) {
    auto r = s.Pn({"ms", "send-in-bulk", "--body", "@bulk.json", "--save-failed", read_only_dir.File("retry.jsonl")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("FAILED\n--save-failed: the folder " + read_only_dir.path() + " cannot be written to: "),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(s.CommandRequests(), before);
  EXPECT_TRUE(s.PushRequests().empty());
}

TEST(InstanceHints, NoInstanceSaysHowToSelectOneAndAWrongNameListsTheNames) {
  Session s;
  const std::vector<std::string> send = {"message", "send", "--message", kMessage};
  const std::string select = "\nSelect one with 'orbit pn init', or name it with --instance or PN_INSTANCE.\n\n";
  TempDir elsewhere;
  auto options = s.Options();
  options.cwd = elsewhere.path();
  ExpectRefused(s, send, "Api key not found for instance ." + select.substr(0, select.size() - 2), &options);
  WriteFile(elsewhere.File("config.json"), R"({"instance_name": ""})");
  auto empty_name = s.Pn(send, options);
  EXPECT_EQ(empty_name.status, 1);
  EXPECT_EQ(empty_name.err, "FAILED\nApi key not found for instance ." + select);

  const std::string listed =
      "Api key not found for instance nope.\nThe push service instances in this resource group are: push-demo, "
      "push-london";
  std::vector<std::string> named = send;
  named.insert(named.end(), {"--instance", "nope"});
  ExpectRefused(s, named, listed);
  auto by_env = s.Options();
  by_env.env["PN_INSTANCE"] = "nope";
  ExpectRefused(s, send, listed, &by_env);
  EXPECT_TRUE(s.PushRequests().empty());
}

TEST(Texts, CountsTakeTheirPluralFormInTheUsersLanguage) {
  Session s;
  WriteFile(s.work().File("bulk.json"), R"([{"message":{"alert":"a"}},{"message":{"alert":"b"}}])");
  auto sent = s.Pn({"ms", "send-in-bulk", "--body", "@bulk.json"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.err.rfind("2 of 2 messages accepted in 1 request, ", 0), 0u) << sent.err;

  auto german = s.Options();
  german.env["LC_ALL"] = "de_DE.UTF-8";
  auto plan = s.Pn({"ms", "send-in-bulk", "--body", "@bulk.json", "--dry-run"}, german);
  EXPECT_EQ(plan.status, 0) << plan.err;
  EXPECT_NE(plan.out.find("\n2 Nachrichten würden in 1 Anforderung gesendet.\nStapel   Nachrichten   \n1        2"),
            std::string::npos)
      << plan.out;
  WriteFile(s.work().File("one.json"), R"([{"message":{"alert":"a"}},{"message":{"alertt":"b"}}])");
  auto bad = s.Pn({"ms", "send-in-bulk", "--body", "@one.json"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("FAILED\n--body: 1 of 2 entries of the body cannot be sent"), std::string::npos) << bad.err;

  auto pair = s.Pn({"message", "send", "--message", "@-", "--target", "@-"}, german);
  EXPECT_EQ(pair.status, 1);
  EXPECT_NE(pair.err.find("aber --message und --target sind als @- angegeben."), std::string::npos) << pair.err;
  EXPECT_EQ(s.PushRequests().size(), 1u);
}

}  // namespace
}  // namespace pn::testing::e2e
