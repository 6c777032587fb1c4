// The prompts and colours on a real pseudo-terminal and through pipes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "pty_session.h"
#include "testing/process.h"

namespace pn::testing {
namespace {

// Path of the tool, given at build time through the PN_PROMPT_TOOL macro.
const std::string kTool = PN_PROMPT_TOOL;
// All three colour variables are unset, so each test case sets only the ones it names.
const std::map<std::string, std::optional<std::string>> kNoColorSetting = {
    {"ORBIT_COLOR", std::nullopt}, {"ZORVAN_COLOR", std::nullopt}, {"NO_COLOR", std::nullopt}};

// Prompts are checked as plain text.
const std::map<std::string, std::optional<std::string>> kPlain = {{"ORBIT_COLOR", "false"}};

// Waits (bounded) until the program has switched the terminal's echo off.
bool WaitForEchoOff(PtySession& session) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls the terminal mode instead of sleeping, since the prompt text can appear before echo is
  // turned off.
  while (session.Mode().c_lflag & ECHO) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The tool never prints this text, so each call reads output for its full 20 ms slice.
    session.WaitFor("\x01never", 20);  // reads the screen meanwhile
  }
  return true;
}

TEST(PromptOnTerminal, ChoiceAsksAgainUntilInRange) {
  PtySession session(kTool, {"choice"}, kPlain);
  // On the terminal, line feeds written by the program arrive as a carriage return plus a line
  // feed.
  const std::string prompt = "Select a push instance:\r\n1. alpha\r\n2. beta\r\nEnter a number> ";
  ASSERT_TRUE(session.WaitFor(prompt)) << session.screen();
  // 3 is outside the two choices, so the tool must reject it and ask again.
  session.Type("3\n");
  // Type only once the question is asked again, or the terminal echoes early.
  ASSERT_TRUE(session.WaitFor("Please enter a number between 1 to 2.\r\n" + prompt)) << session.screen();
  session.Type("2\n");
  EXPECT_EQ(session.Wait(), 0) << session.screen();
  // The terminal echoed the answer once; the prompt does not repeat it.
  EXPECT_NE(session.screen().find("> 2\r\nchosen: beta"), std::string::npos) << session.screen();
}

TEST(PromptOnTerminal, HiddenInputIsNotEchoed) {
  PtySession session(kTool, {"password"}, kPlain);
  ASSERT_TRUE(session.WaitFor("Password> ")) << session.screen();
  ASSERT_TRUE(WaitForEchoOff(session));
  session.Type("s3cret\n");
  EXPECT_EQ(session.Wait(), 0) << session.screen();
  EXPECT_NE(session.screen().find("length: 6"), std::string::npos) << session.screen();
  // The typed secret must not appear anywhere on the screen, since echo was off while it was
  // typed.
  EXPECT_EQ(session.screen().find("s3cret"), std::string::npos) << session.screen();
  // Echo must be back on once the program has ended.
  EXPECT_TRUE(session.Mode().c_lflag & ECHO);
}

TEST(PromptOnTerminal, InterruptDuringHiddenInputRestoresEchoAndExits2) {
  // Ctrl-C reaches the program through the terminal, while SIGTERM is sent to it directly; both
  // must end with status 2 and with echo restored.
  for (int signal : {SIGINT, SIGTERM}) {
    PtySession session(kTool, {"password"}, kPlain);
    ASSERT_TRUE(session.WaitFor("Password> ")) << session.screen();
    ASSERT_TRUE(WaitForEchoOff(session));
    // Partial input without a line feed, so the read is still pending when the signal arrives.
    session.Type("par");
    if (signal == SIGINT)
      session.Type("\x03");  // Ctrl-C on the terminal
    else
      session.Signal(signal);
    EXPECT_EQ(session.Wait(), 2) << "signal " << signal << ": " << session.screen();
    EXPECT_TRUE(session.Mode().c_lflag & ECHO) << "signal " << signal;
  }
}

bool HasEscapes(const std::string& text) { return text.find("\x1b[") != std::string::npos; }

TEST(ColorDecision, OnATerminal) {
  struct Case {
    std::optional<std::string> orbit, no_color;
    bool colored;
  } cases[] = {
      {std::nullopt, std::nullopt, true},
      {"false", std::nullopt, false},
      {"TRUE", std::nullopt, true},
      {std::nullopt, "1", false},  // NO_COLOR set and not empty
      {std::nullopt, "", true},    // set but empty counts as unset
      {"true", "1", true},         // the tool's own setting wins
      {"TRUE", "1", true},         // set, though to neither word
  };
  for (const auto& c : cases) {
    // Starting from kNoColorSetting keeps ZORVAN_COLOR unset in every case here.
    auto env = kNoColorSetting;
    env["ORBIT_COLOR"] = c.orbit;
    env["NO_COLOR"] = c.no_color;
    PtySession session(kTool, {"colors"}, env);
    EXPECT_EQ(session.Wait(), 0);
    EXPECT_NE(session.screen().find("boom"), std::string::npos);
    EXPECT_EQ(HasEscapes(session.screen()), c.colored)
        << c.orbit.value_or("(unset)") << "/" << c.no_color.value_or("(unset)");
  }
}

// Without a terminal the default is no colour, so a value that is neither true nor false, such as
// TRUE, also gives none, unlike on a terminal.
TEST(ColorDecision, ThroughPipes) {
  struct Case {
    std::optional<std::string> orbit, zorvan;
    bool colored;
  } cases[] = {
      {std::nullopt, std::nullopt, false},
      {"true", std::nullopt, true},
      {"TRUE", std::nullopt, false},
      {"", "true", true},
      {std::nullopt, "true", true},
      {"false", "true", false},
      {"yes", "true", false},  // ORBIT_COLOR set: ZORVAN_COLOR is not consulted
  };
  for (const auto& c : cases) {
    auto result =
        pn::testing::Run(kTool, {"colors"},
                         {.env = {{"ORBIT_COLOR", c.orbit}, {"ZORVAN_COLOR", c.zorvan}, {"NO_COLOR", std::nullopt}},
                          .input = "",
                          .cwd = ""});
    EXPECT_EQ(result.status, 0);
    const std::string label = c.orbit.value_or("(unset)") + "/" + c.zorvan.value_or("(unset)");
    // Both streams must follow the same decision: stderr carries the failure line and stdout
    // carries the table.
    EXPECT_EQ(HasEscapes(result.err), c.colored) << label;
    EXPECT_EQ(HasEscapes(result.out), c.colored) << label;
  }
  // Exact plain output: each column but the last is padded to its widest cell plus three spaces,
  // so Name becomes seven characters, and each last cell just gets three spaces.
  auto plain = pn::testing::Run(kTool, {"colors"}, {.env = kNoColorSetting, .input = "", .cwd = ""});
  EXPECT_EQ(plain.err, "FAILED\nboom\n\n");
  EXPECT_EQ(plain.out, "Name   Value   \na      b   \n");
}

}  // namespace
}  // namespace pn::testing

namespace pn::testing {
namespace {

// Without a terminal nothing echoes the typed 2, so the tool writes it after the prompt itself;
// input that ends without a line feed fails with status 1.
TEST(PromptThroughPipes, AnswersAreEchoedAndPartialLinesFail) {
  struct Case {
    std::string input;
    int status;
    std::string out, err;
  } cases[] = {
      {"2\n", 0, "Select a push instance:\n1. alpha\n2. beta\nEnter a number> 2\nchosen: beta\n", ""},
      {"2", 1, "Select a push instance:\n1. alpha\n2. beta\nEnter a number> ",
       "FAILED\nCould not read from input: EOF\n\n"},
  };
  for (const auto& c : cases) {
    auto result = pn::testing::Run(kTool, {"choice"}, {.env = kPlain, .input = c.input, .cwd = ""});
    EXPECT_EQ(result.status, c.status) << c.input;
    EXPECT_EQ(result.out, c.out) << c.input;
    EXPECT_EQ(result.err, c.err) << c.input;
  }
}

}  // namespace
}  // namespace pn::testing
