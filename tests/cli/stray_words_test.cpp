// A command that acts takes flags only: a word left over (a value whose flag
// name was forgotten) is refused before its action runs, unprinted, for
// the caller to word; the help command still takes a command path.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/command.h"

namespace pn::cli {
namespace {

struct Tree {
  Command root{"pn command [arguments...]", "root"};
  std::vector<std::string> ran;  // the words each action was given
  std::ostringstream out, err;

  Tree() {
    auto send = std::make_unique<Command>("send", "send");
    send->Flags().AddString("target", "target");
    send->Flags().AddString("message", "message").required = true;
    send->stray_hint = "(forgotten --target?)";
    send->action = [this](Command&, const std::vector<std::string>& words) { ran.push_back(Join(words)); };
    auto words = std::make_unique<Command>("echo", "takes words");
    words->takes_args = true;
    words->action = [this](Command&, const std::vector<std::string>& w) { ran.push_back(Join(w)); };
    auto group = std::make_unique<Command>("message", "group");
    group->AddCommand(std::move(send));
    root.AddCommand(std::move(group));
    root.AddCommand(std::move(words));
    AddDefaultHelpCommand(root, out, err);
  }
  static std::string Join(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) s += "[" + w + "]";
    return s;
  }
  Status Run(const std::vector<std::string>& args) { return Execute(root, args, out, err); }
};

TEST(StrayWords, ActingCommandsRefuseWordsBeyondTheirFlags) {
  struct Case {
    std::vector<std::string> args;
    std::string word;
  };
  const Case cases[] = {
      {{"message", "send", "--message", "{}", "{\"deviceIds\":[\"d\"]}"}, "{\"deviceIds\":[\"d\"]}"},
      {{"message", "extra", "send", "--message", "{}"}, "extra"},  // the group did not know it either
      {{"message", "send", "--message", "{}", "--", "--target"}, "--target"},
      {{"message", "send", "x", "y"}, "x"},  // before the missing required flag
  };
  for (const auto& c : cases) {
    Tree t;
    auto status = t.Run(c.args);
    ASSERT_FALSE(status) << c.word;
    const auto* stray = status.error().As<UnexpectedArgument>();
    if (c.word == "extra") {
      EXPECT_EQ(stray, nullptr);  // a group's unknown command, as before
      continue;
    }
    ASSERT_NE(stray, nullptr) << status.error().message();
    EXPECT_EQ(stray->word, c.word);
    EXPECT_EQ(stray->command, "send");
    EXPECT_EQ(stray->hint, "(forgotten --target?)");
    EXPECT_TRUE(status.error().message().starts_with("unexpected argument \""));
    EXPECT_TRUE(status.error().message().ends_with(": send takes flags only (forgotten --target?)"));
    EXPECT_TRUE(t.ran.empty());
    EXPECT_EQ(t.err.str(), "");  // the caller words it
  }

  // One tree per run, as one process runs one command.
  struct Accepted {
    std::vector<std::string> args;
    std::string ran;  // what the action got; empty: not run (help printed)
  };
  const Accepted accepted[] = {
      {{"echo", "a", "b"}, "[a][b]"},
      {{"help", "message", "send"}, ""},
      {{"message", "send", "stray", "--help"}, ""},  // help asked for wins
      {{"message", "send", "--message", "{}"}, ""},
  };
  for (const auto& a : accepted) {
    Tree t;
    EXPECT_TRUE(t.Run(a.args)) << a.args[0];
    if (a.args[0] == "help" || a.args.back() == "--help") {
      EXPECT_NE(t.out.str().find("send"), std::string::npos);
      if (a.args[0] != "help") EXPECT_TRUE(t.ran.empty());
    } else {
      EXPECT_EQ(t.ran, std::vector<std::string>{a.ran});
    }
  }
}

}  // namespace
}  // namespace pn::cli
