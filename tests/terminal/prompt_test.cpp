// Prompts over string streams: the input is no terminal, so answers are
// echoed after the prompt and the whole exchange is one transcript.
#include <gtest/gtest.h>
#include <unistd.h>

#include <any>
#include <optional>
#include <sstream>

#include "terminal/ui.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::terminal {
namespace {

// Colours are switched off before each test so the transcripts below are plain text.
class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override { SetColorsEnabled(false); }

  // Resolves a prompt with `input` typed; returns the status.
  template <class Dest>
  pn::Status Ask(const std::string& input, std::string message, std::vector<std::string> choices, PromptOptions options,
                 Dest* dest) {
    // clear() resets the end-of-file and fail flags left by the previous prompt; without it the
    // new input would not be read.
    in.clear();
    in.str(input);
    // A new Prompt is built for each call over the shared streams. out keeps collecting across
    // calls until a test resets it with out.str("").
    Prompt prompt(std::move(message), std::move(choices), std::move(options), in, out);
    return prompt.Resolve(dest);
  }

  std::istringstream in;
  std::ostringstream out;
};

// The capital letter in the brackets marks the default, [y/N] for false and [Y/n] for true.
// Answers are matched case-insensitively. With Required the brackets read [y/n], and an invalid
// answer prints the hint and asks again. An empty answer keeps the starting value, and HideDefault
// drops the brackets.
TEST_F(PromptTest, YesNoAnswers) {
  struct Case {
    std::string input;
    bool start;
    PromptOptions options;
    bool want;
    std::string transcript;
  } cases[] = {
      {"YES\n", false, {}, true, "Go [y/N]> YES\n"},
      {"Y\n", false, {}, true, "Go [y/N]> Y\n"},
      {"No\n", true, {}, false, "Go [Y/n]> No\n"},
      {"yep\nn\n",
       true,
       {.Required = true},
       false,
       "Go [y/n]> yep\nPlease enter 'y', 'n', 'yes' or 'no'.\nGo [y/n]> n\n"},
      {"\n", true, {}, true, "Go [Y/n]> \n"},  // empty keeps the default
      {"y\n", false, {.HideDefault = true}, true, "Go> y\n"},
  };
  for (const auto& c : cases) {
    out.str("");
    bool answer = c.start;
    EXPECT_TRUE(Ask(c.input, "Go", {}, c.options, &answer)) << c.input;
    EXPECT_EQ(answer, c.want) << c.input;
    EXPECT_EQ(out.str(), c.transcript) << c.input;
  }
}

// The default is shown in parentheses, "()" when empty. Answers are trimmed of spaces and the
// trailing \r\n, and the echo shows the trimmed text. With Required no default is shown and an
// empty answer asks again. With NoLoop the prompt fails at once with ErrInputEmpty, leaving name
// at "ok" from the previous call.
TEST_F(PromptTest, TextAnswers) {
  std::string name;
  ASSERT_TRUE(Ask("\n", "Name", {}, {}, &name));
  EXPECT_EQ(out.str(), "Name ()> \n");
  EXPECT_EQ(name, "");

  out.str("");
  name = "old";
  ASSERT_TRUE(Ask("  Zoë 名前 \r\n", "Name", {}, {}, &name));
  EXPECT_EQ(out.str(), "Name (old)> Zoë 名前\n");
  EXPECT_EQ(name, "Zoë 名前");

  out.str("");
  ASSERT_TRUE(Ask("\nok\n", "Name", {}, {.Required = true}, &name));
  EXPECT_EQ(out.str(), "Name> \nPlease enter value.\nName> ok\n");

  auto status = Ask("\nok\n", "Name", {}, {.Required = true, .NoLoop = true}, &name);
  ASSERT_FALSE(status);
  EXPECT_TRUE(IsError(status.error(), ErrInputEmpty()));
  EXPECT_FALSE(IsError(pn::Error("input is empty"), ErrInputEmpty()));  // identity, not text
  EXPECT_EQ(name, "ok");
}

TEST_F(PromptTest, ValidationFunctionHint) {
  std::string value;
  // Whatever this function returns as an error is printed as the hint before the question is asked
  // again.
  PromptOptions options{.ValidateFunc = [](std::string_view answer) -> pn::Status {
    if (answer.find('@') == std::string_view::npos) return pn::Fail("not an address");
    return {};
  }};
  ASSERT_TRUE(Ask("me\n\nme@x\n", "Mail", {}, options, &value));
  // The empty answer is not validated; it keeps the value and ends the prompt.
  EXPECT_EQ(out.str(), "Mail ()> me\nnot an address\nMail ()> \n");
  EXPECT_EQ(value, "");
}

// "300" does not fit int8 and is rejected instead of wrapping. The unsigned prompt rejects "-1"
// and "+5" as invalid numbers, while the long long prompt accepts "+" and its maximum value. One
// past that maximum is reported as ErrInputNotNumber, whereas 1e300 into a float is reported as
// ErrInputOutOfRange.
TEST_F(PromptTest, NumberAnswers) {
  std::int8_t small = 1;
  ASSERT_TRUE(Ask("300\n-7\n", "N", {}, {}, &small));
  EXPECT_EQ(out.str(), "N (1)> 300\ninput is out of range\nN (1)> -7\n");  // no silent wrap
  EXPECT_EQ(small, -7);

  out.str("");
  unsigned int count = 3;
  ASSERT_TRUE(Ask("-1\nx\n+5\n12\n", "C", {}, {.HideDefault = true}, &count));
  EXPECT_EQ(out.str(),
            "C> -1\nPlease enter a valid number.\nC> x\nPlease enter a valid number.\nC> +5\n"
            "Please enter a valid number.\nC> 12\n");
  EXPECT_EQ(count, 12u);

  out.str("");
  long long big = 0;
  ASSERT_TRUE(Ask("+9223372036854775807\n", "B", {}, {.HideDefault = true}, &big));
  EXPECT_EQ(big, 9223372036854775807LL);
  auto overflow = Ask("9223372036854775808\n", "B", {}, {.HideDefault = true, .NoLoop = true}, &big);
  ASSERT_FALSE(overflow);
  EXPECT_TRUE(IsError(overflow.error(), ErrInputNotNumber()));

  out.str("");
  double ratio = 0.5;
  ASSERT_TRUE(Ask("abc\n1.5e3\n", "R", {}, {}, &ratio));
  EXPECT_EQ(out.str(), "R (0.5)> abc\nPlease enter a valid floating number.\nR (0.5)> 1.5e3\n");
  EXPECT_EQ(ratio, 1500.0);

  float f = 0;
  auto too_big = Ask("1e300\n", "F", {}, {.NoLoop = true}, &f);
  ASSERT_FALSE(too_big);
  EXPECT_TRUE(IsError(too_big.error(), ErrInputOutOfRange()));
}

// A floating answer is a decimal number with an optional exponent; names of
// special values are not numbers.
TEST_F(PromptTest, FloatingAnswersAreDecimalNumbers) {
  struct Case {
    std::string answer;
    std::optional<double> want;
  };
  // Leading signs and a leading or trailing dot are accepted. Names of special values, hex floats,
  // an exponent without digits, a lone dot and a doubled sign are all rejected, and then the value
  // keeps its starting 7.
  const Case cases[] = {
      {"1.5", 1.5},  {"-2", -2.0},      {"+.5", 0.5}, {"3.", 3.0}, {"1E-2", 0.01},
      {"inf", {}},   {"-Infinity", {}}, {"nan", {}},  {"NaN", {}}, {"infinity", {}},
      {"0x1p3", {}}, {"1e", {}},        {".", {}},    {"1e+", {}}, {"--1", {}},
  };
  for (const auto& c : cases) {
    double value = 7;
    auto status = Ask(c.answer + "\n", "F", {}, {.NoLoop = true}, &value);
    if (c.want) {
      EXPECT_TRUE(status) << c.answer;
      EXPECT_EQ(value, *c.want) << c.answer;
    } else {
      ASSERT_FALSE(status) << c.answer;
      EXPECT_TRUE(IsError(status.error(), ErrInputNotFloatNumber())) << c.answer;
      EXPECT_EQ(value, 7) << c.answer;
    }
  }
}

// An std::any destination is parsed by the type it currently holds, so an int stays an int and a
// bool takes y/n. An unsupported held type, an empty any and a null pointer each fail with a
// message that puts the reason in parentheses after the prompt text.
TEST_F(PromptTest, DynamicDestinations) {
  std::any held = 5;
  ASSERT_TRUE(Ask("7\n", "N", {}, {}, &held));
  EXPECT_EQ(out.str(), "N (5)> 7\n");
  EXPECT_EQ(std::any_cast<int>(held), 7);

  std::any flag = true;
  ASSERT_TRUE(Ask("n\n", "F", {}, {}, &flag));
  EXPECT_FALSE(std::any_cast<bool>(flag));

  std::any wrong = std::vector<int>{};
  auto status = Ask("1\n", "W", {}, {}, &wrong);
  ASSERT_FALSE(status);
  EXPECT_THAT(status, FailsWith(::testing::StartsWith(
                          "W (invalid destination: pointer to an interface of an unknown type std::vector<int")));
  std::any empty;
  EXPECT_THAT(Ask("1\n", "E", {}, {}, &empty),
              FailsWith("E (invalid destination: pointer to an interface of an unknown type )"));
  EXPECT_THAT(Ask("1\n", "Z", {}, {}, static_cast<int*>(nullptr)), FailsWith("Z (invalid destination: nil)"));
}

// Choices are listed from 1 and the list is shown again after each hint. With Required,
// out-of-range, non-numeric and empty answers all get the same hint. Answer 2 stores the second
// choice, "beta".
TEST_F(PromptTest, ChoiceExample) {
  std::string chosen;
  ASSERT_TRUE(Ask("3\n0\nb\n\n2\n", "Select a push instance:", {"alpha", "beta"},
                  {.Required = true, .HideDefault = true}, &chosen));
  const std::string prompt = "Select a push instance:\n1. alpha\n2. beta\nEnter a number> ";
  const std::string hint = "Please enter a number between 1 to 2.\n";
  EXPECT_EQ(out.str(), prompt + "3\n" + hint + prompt + "0\n" + hint + prompt + "b\n" + hint + prompt + "\n" + hint +
                           prompt + "2\n");
  EXPECT_EQ(chosen, "beta");
}

// The default shown is the 1-based position of the last choice equal to the current value: "b" is
// at 1 and 3, so 3 is shown. A value not among the choices shows "()". With NoLoop an out-of-range
// number fails with ErrInputOutOfRange. Choices cannot fill a bool.
TEST_F(PromptTest, ChoiceDefaultAndErrors) {
  std::string chosen = "b";
  ASSERT_TRUE(Ask("\n", "Pick", {"b", "a", "b"}, {}, &chosen));
  EXPECT_EQ(out.str(), "Pick\n1. b\n2. a\n3. b\nEnter a number (3)> \n");  // the last equal one
  EXPECT_EQ(chosen, "b");

  out.str("");
  chosen = "none";
  ASSERT_TRUE(Ask("1\n", "Pick", {"x"}, {}, &chosen));
  EXPECT_EQ(out.str(), "Pick\n1. x\nEnter a number ()> 1\n");
  EXPECT_EQ(chosen, "x");

  auto status = Ask("5\n", "Pick", {"x"}, {.NoLoop = true}, &chosen);
  ASSERT_FALSE(status);
  EXPECT_TRUE(IsError(status.error(), ErrInputOutOfRange()));

  bool flag = false;
  EXPECT_THAT(Ask("1\n", "Pick", {"x"}, {}, &flag), FailsWith("Pick (unsupported destination type: bool*)"));
}

TEST_F(PromptTest, ReadErrorsEndThePrompt) {
  std::string value = "keep";
  // Input with no final line feed counts as end of input: the prompt fails and the value is kept.
  auto status = Ask("partial", "V", {}, {}, &value);  // no final line feed
  ASSERT_FALSE(status);
  EXPECT_THAT(status, FailsWith("Could not read from input: EOF"));
  EXPECT_EQ(value, "keep");

  std::string chosen;
  EXPECT_THAT(Ask("", "Pick", {"x"}, {.Required = true}, &chosen), FailsWith("Could not read from input: EOF"));
}

// With colours on, the ">" marker and the hint are each wrapped in escape sequences, the hint in
// the failure colour. Colours are switched off again before the comparison so that later output is
// plain.
TEST_F(PromptTest, HintsInTheFailureColour) {
  SetColorsEnabled(true);
  std::string value;
  ASSERT_TRUE(Ask("\nv\n", "V", {}, {.Required = true}, &value));
  SetColorsEnabled(false);
  EXPECT_EQ(out.str(), "V\x1b[36;1m>\x1b[0m \n\x1b[31;1mPlease enter value.\x1b[0m\nV\x1b[36;1m>\x1b[0m v\n");
}

TEST_F(PromptTest, UserInterfaceQuestions) {
  // The UI writes both its normal and its error output into out, so the transcripts below hold
  // everything shown.
  auto ui = NewUI(in, out, out);
  in.str("  hello  \n");
  // Ask fills the message from its arguments and returns the trimmed answer. AskForPassword echoes
  // only the line break. Confirm asks once and fails on an answer that is not a bool.
  EXPECT_EQ(ui->Ask("Say %s", {"hi"}).value(), "hello");
  EXPECT_EQ(out.str(), "Say hi> hello\n");

  out.str("");
  in.clear();
  in.str("secret\n");
  EXPECT_EQ(ui->AskForPassword("Password").value(), "secret");
  EXPECT_EQ(out.str(), "Password> \n");  // hidden: only the line break

  in.clear();
  in.str("maybe\n");
  EXPECT_TRUE(IsError(ui->Confirm("Sure?").error(), ErrInputNotBool()));  // asked once
  in.clear();
  in.str("\n");
  EXPECT_TRUE(ui->ConfirmWithDefault(true, "Sure?").value());

  in.clear();
  in.str("9\n2\n");
  out.str("");
  // SelectOne returns the 0-based index of the choice and asks again when the number is out of
  // range. An empty answer gives -1, and end of input gives an error.
  EXPECT_EQ(ui->SelectOne({"a", "b"}, "Pick %d", {1}).value(), 1);
  EXPECT_EQ(out.str(),
            "Pick 1\n1. a\n2. b\nEnter a number> 9\nPlease enter a number between 1 to 2.\n"
            "Pick 1\n1. a\n2. b\nEnter a number> 2\n");
  in.clear();
  in.str("\n");
  EXPECT_EQ(ui->SelectOne({"a", "b"}, "Pick").value(), -1);  // nothing chosen
  in.clear();
  in.str("");
  EXPECT_FALSE(ui->SelectOne({"a"}, "Pick"));
}

}  // namespace
}  // namespace pn::terminal

namespace pn::terminal {
namespace {

TEST(FdInput, ReadsOnlyTheAnswerLine) {
  SetColorsEnabled(false);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // 13 bytes: "first\n" is 6 and "second\n" is 7. The write end is closed so that the reads reach
  // EOF once the data runs out.
  ASSERT_EQ(write(fds[1], "first\nsecond\n", 13), 13);
  close(fds[1]);
  {
    FdInputStream in(fds[0]);
    std::ostringstream out;
    std::string a, b;
    ASSERT_TRUE(Prompt("A", {}, {.HideDefault = true}, in, out).Resolve(&a));
    // Nothing beyond the first line was taken from the descriptor.
    char rest[32] = {};
    // Exactly the 7 bytes of the second line are still in the pipe, so the stream consumed nothing
    // past the first line feed. Because the test drains them here, prompt B then sees EOF.
    ASSERT_EQ(read(fds[0], rest, sizeof rest), 7);
    EXPECT_STREQ(rest, "second\n");
    EXPECT_EQ(a, "first");
    EXPECT_EQ(out.str(), "A> first\n");
    EXPECT_THAT(Prompt("B", {}, {}, in, out).Resolve(&b), FailsWith("Could not read from input: EOF"));
  }
  close(fds[0]);
}

}  // namespace
}  // namespace pn::terminal
