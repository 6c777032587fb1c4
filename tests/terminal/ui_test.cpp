// The terminal UI, printf-style templates, colours and tables.
#include "terminal/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace pn::terminal {
namespace {

// Colours are a global switch, so each test starts and ends with them off, whatever it changed in
// between.
class ColorsOff : public ::testing::Test {
 protected:
  void SetUp() override { SetColorsEnabled(false); }
  void TearDown() override { SetColorsEnabled(false); }
};

// The streams are declared before ui, so they are constructed before it and destroyed after it.
struct Streams {
  std::istringstream in;
  std::ostringstream out, err;
  std::unique_ptr<UI> ui = NewUI(in, out, err);
};

using UITest = ColorsOff;

TEST_F(UITest, SayIsLiteralWithoutArgumentsAndWarnAlwaysFormats) {
  Streams s;
  s.ui->Say("100% done");
  s.ui->Say("%d%% of %s", {50, "disk"});
  s.ui->Warn("100% done");
  s.ui->Warn("only %s", {"this"});
  // Warn treats its text as a template even without arguments: in "100% done" the "% d" becomes a
  // verb with a space flag and no argument, giving %!d(MISSING), and the rest reads "one".
  EXPECT_EQ(s.out.str(), "100% done\n50% of disk\n100%!d(MISSING)one\nonly this\n");
  EXPECT_EQ(s.err.str(), "");
}

TEST_F(UITest, FailedAndOkGoToTheirStreams) {
  Streams s;
  s.ui->Failed("disk 100% full");
  // A failure is the FAILED header, the message and an empty line, all on the error stream.
  EXPECT_EQ(s.err.str(), "FAILED\ndisk 100% full\n\n");
  EXPECT_EQ(s.out.str(), "");
  s.ui->Ok();
  EXPECT_EQ(s.out.str(), "OK\n");
  // Error is reached through TerminalUI, the type NewUI's result is cast to here; it formats its
  // template and writes it to the error stream with no header.
  auto* terminal_ui = static_cast<TerminalUI*>(s.ui.get());
  terminal_ui->Error("code %d", {7});
  EXPECT_EQ(s.err.str(), "FAILED\ndisk 100% full\n\ncode 7\n");
  EXPECT_EQ(&s.ui->Writer(), &s.out);
}

TEST_F(UITest, ColouredLines) {
  SetColorsEnabled(true);
  Streams s;
  s.ui->Failed("x");
  s.ui->Ok();
  s.ui->Warn("w");
  // With colours on, only the FAILED and OK words are wrapped; the failure message stays plain,
  // while the warning line is wrapped whole.
  EXPECT_EQ(s.err.str(), "\x1b[31;1mFAILED\x1b[0m\nx\n\n");
  EXPECT_EQ(s.out.str(), "\x1b[32;1mOK\x1b[0m\n\x1b[35;1mw\x1b[0m\n");
}

// Template errors are written into the result instead of failing: a wrong type, missing and extra
// arguments, a lone % at the end, and unknown verbs such as %u.
TEST(Sprintf, Verbs) {
  struct Case {
    std::string tmpl;
    FormatArgs args;
    std::string want;
  } cases[] = {
      {"%s=%v", {"a", 1}, "a=1"},
      {"%d|%5d|%-4d|%05d", {-3, 42, 7, -12}, "-3|   42|7   |-0012"},
      {"%q", {"a\"b\n"}, R"("a\"b\n")"},
      {"%q",
       {"\x07"
        "caf\xC3\xA9\xff"},
       R"("\acafé\xff")"},
      {"%t %v", {true, false}, "true false"},
      {"%.2f %v %v", {3.14159, 2.5, 1e21}, "3.14 2.5 1e+21"},
      {"%x %x", {255, "hi"}, "ff 6869"},
      {"%T %T %T", {"s", 1, 1.5}, "string int float64"},
      {"%s", {pn::Error("broken")}, "broken"},
      {"%d", {"text"}, "%!d(string=text)"},
      {"%s %s", {"one"}, "one %!s(MISSING)"},
      {"%s", {"one", 2}, "one%!(EXTRA int=2)"},
      {"50%", {}, "50%!(NOVERB)"},
      {"%%", {}, "%"},
      {"%8s|%-8s|", {"right", "left"}, "   right|left    |"},
      {"%u", {unsigned(3)}, "%!u(uint=3)"},
  };
  // Worked examples from the table: %05d with -12 gives -0012, the sign counting toward the width
  // of five; %x on "hi" prints the hex of its bytes, 6869; %q keeps valid UTF-8 such as é but
  // writes the stray byte as \xff.
  for (const auto& c : cases) EXPECT_EQ(Sprintf(c.tmpl, c.args), c.want) << c.tmpl;
}

// Saves the three colour variables before each test and puts them back afterwards, so cases can
// set them freely; NO_COLOR starts unset.
class ColorEnv : public ColorsOff {
 protected:
  void SetUp() override {
    ColorsOff::SetUp();
    Save("ORBIT_COLOR", orbit_);
    Save("ZORVAN_COLOR", zorvan_);
    Save("NO_COLOR", no_color_);
    Set("NO_COLOR", std::nullopt);
  }
  void TearDown() override {
    Restore("ORBIT_COLOR", orbit_);
    Restore("ZORVAN_COLOR", zorvan_);
    Restore("NO_COLOR", no_color_);
    // UserAskedForColors is global state and would otherwise leak into later tests.
    UserAskedForColors.clear();
    ColorsOff::TearDown();
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

 private:
  static void Save(const char* name, std::optional<std::string>& slot) {
    // A slot stays empty when the variable was unset, so Restore unsets it again instead of
    // setting it to an empty string.
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) { Set(name, slot); }
  std::optional<std::string> orbit_, zorvan_, no_color_;
};

TEST_F(ColorEnv, DecisionRules) {
  // Read once; the cases that fall through to the terminal expect whatever it reports.
  const bool tty = TerminalSupportsColors();
  struct Case {
    std::optional<std::string> orbit, zorvan;
    std::string user;
    bool want;
  } cases[] = {
      {"false", std::nullopt, "true", false},  // the environment's "false" always wins
      {"true", std::nullopt, "false", true},   // ... and so does its "true"
      {std::nullopt, std::nullopt, "false", false},
      {std::nullopt, std::nullopt, "true", true},
      {"", "true", "false", true},  // ZORVAN_COLOR when ORBIT_COLOR is empty
      {"TRUE", "true", "", tty},    // neither "true" nor "false": the terminal decides
      {"False", std::nullopt, "", tty},
      {std::nullopt, std::nullopt, "", tty},
  };
  // The order the cases show: ORBIT_COLOR set to exactly true or false decides; an empty
  // ORBIT_COLOR defers to ZORVAN_COLOR; then comes the user's setting; any other value, including
  // TRUE or False, leaves the choice to the terminal.
  for (const auto& c : cases) {
    Set("ORBIT_COLOR", c.orbit);
    Set("ZORVAN_COLOR", c.zorvan);
    UserAskedForColors = c.user;
    EXPECT_EQ(ColorsEnabled(), c.want) << c.orbit.value_or("-") << "/" << c.zorvan.value_or("-") << "/" << c.user;
  }
  // NO_COLOR, set and not empty, counts when neither colour variable is set.
  Set("ORBIT_COLOR", std::nullopt);
  Set("ZORVAN_COLOR", std::nullopt);
  UserAskedForColors = "true";
  // Even with the user asking for colours, a non-empty NO_COLOR turns them off.
  Set("NO_COLOR", "1");
  EXPECT_FALSE(ColorsEnabled());
  // A colour variable that is set outranks NO_COLOR.
  Set("ZORVAN_COLOR", "true");
  EXPECT_TRUE(ColorsEnabled());
  // An empty NO_COLOR is ignored.
  Set("NO_COLOR", "");
  Set("ZORVAN_COLOR", std::nullopt);
  EXPECT_TRUE(ColorsEnabled());
  Set("NO_COLOR", std::nullopt);
  UserAskedForColors.clear();

  Set("ORBIT_COLOR", "true");
  // InitColorSupport applies the decision to the global switch; when colours are on, even an empty
  // string is wrapped in the header sequences.
  InitColorSupport();
  EXPECT_EQ(HeaderColor(""), "\x1b[1m\x1b[0m");
  Set("ORBIT_COLOR", "false");
  InitColorSupport();
  EXPECT_EQ(HeaderColor("x"), "x");
}

TEST(Colors, NamedColoursAndDecolorize) {
  SetColorsEnabled(true);
  EXPECT_EQ(FailureColor("FAILED"), "\x1b[31;1mFAILED\x1b[0m");
  EXPECT_EQ(SuccessColor("a"), "\x1b[32;1ma\x1b[0m");
  EXPECT_EQ(EntityNameColor("a"), "\x1b[36;1ma\x1b[0m");
  EXPECT_EQ(PromptColor("a"), "\x1b[36;1ma\x1b[0m");
  EXPECT_EQ(TableContentHeaderColor("a"), "\x1b[36;1ma\x1b[0m");
  EXPECT_EQ(WarningColor("a"), "\x1b[35;1ma\x1b[0m");
  EXPECT_EQ(HeaderColor("a"), "\x1b[1ma\x1b[0m");
  SetColorsEnabled(false);
  // Every sequence in this input, including the unfinished \x1b[1| before x, is removed, leaving
  // only the text.
  EXPECT_EQ(Decolorize("\x1b[31;1mred\x1b[0m \x1b[K\x1b[m\x1b[1|x"), "red x");
  // Three-digit parameters are not colour sequences of ours.
  EXPECT_EQ(Decolorize("\x1b[100mx"), "\x1b[100mx");
}

using TableTest = ColorsOff;

// Column widths come from display width, not byte count: 日本 is four columns wide, so N is padded
// to seven characters. A coloured cell is measured without its escapes, so xy gets four spaces to
// reach the width of xyz plus three. A cell with a line feed spans one row per line.
TEST_F(TableTest, LaysOutColumnsByDisplayWidth) {
  struct Case {
    std::string name;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::string want;
  } cases[] = {
      {"example", {"MessageID", "Status"}, {{"abc", "Accepted"}}, "MessageID   Status   \nabc         Accepted   \n"},
      {"multi-line cell", {"A", "B"}, {{"a\nbc", "x"}}, "A    B   \na    x   \nbc      \n"},
      {"coloured cell measured plain",
       {"A", "B"},
       {{"\x1b[1mxy\x1b[0m", "1"}, {"xyz", "2"}},
       "A     B   \n\x1b[1mxy\x1b[0m    1   \nxyz   2   \n"},
      {"double width", {"N", "V"}, {{"日本", "1"}, {"abc", "2"}}, "N      V   \n日本   1   \nabc    2   \n"},
      {"empty headers", {"", ""}, {}, "      \n"},
      {"headers only", {"A", "B"}, {}, "A   B   \n"},
      {"short row", {"A", "B", "C"}, {{"x"}}, "A   B   C   \nx   \n"},
      {"extra cells stay visible", {"A", "B"}, {{"1", "2", "3"}}, "A   B   \n1   2   3   \n"},
      {"no cells add nothing", {"A"}, {{}}, "A   \n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    auto table = NewTable(out, c.headers);
    for (const auto& row : c.rows) table->Add(row);
    table->Print();
    EXPECT_EQ(out.str(), c.want) << c.name;
  }
}

// Print writes the title only once, and each later call writes the rows added since the last one.
// Widths kept across calls only grow, so "a" is padded to the eight columns of abcdefgh.
TEST_F(TableTest, TitleOnceAndWidthsOnlyGrow) {
  std::ostringstream out;
  auto table = NewTable(out, {"Name", "V"});
  table->Print();
  table->Add({"abcdefgh", "1"});
  table->Print();
  table->Add({"a", "2"});
  table->Print();
  EXPECT_EQ(out.str(), "Name   V   \nabcdefgh   1   \na          2   \n");
}

// Header cells get the header colour and the first cell of a row gets the entity colour; padding
// is counted without the escapes.
TEST(TableColours, TitleAndFirstCellColoured) {
  SetColorsEnabled(true);
  std::ostringstream out;
  auto table = NewTable(out, {"", "B"});
  table->Add({"x", "y"});
  table->Print();
  SetColorsEnabled(false);
  EXPECT_EQ(out.str(),
            "\x1b[1m\x1b[0m    \x1b[1mB\x1b[0m   \n"  // the empty title padded to the width of "x"
            "\x1b[36;1mx\x1b[0m   y   \n");
}

TEST(DisplayWidth, CountsColumns) {
  EXPECT_EQ(DisplayWidth("abc"), 3u);
  EXPECT_EQ(DisplayWidth("日本"), 4u);
  EXPECT_EQ(DisplayWidth("é"), 1u);
  EXPECT_EQ(DisplayWidth("\xff"), 1u);  // a stray byte still takes a column
  // A tab takes no column here: ab plus 日本 already makes six.
  EXPECT_EQ(DisplayWidth("ab\t日本"), 6u);
  EXPECT_EQ(DisplayWidth("x\xffy"), 3u);
  // The width does not depend on the order of the characters.
  EXPECT_EQ(DisplayWidth("日\t\x7f"), DisplayWidth("\t\x7f日"));
}

}  // namespace
}  // namespace pn::terminal

namespace pn::terminal {
namespace {

// Outside text never reaches the terminal as terminal commands: control
// characters other than tab and line feed are shown escaped wherever people
// read, while the program's own colours still work.
TEST(OutsideText, ReachesTheTerminalEscaped) {
  struct Case {
    std::string name, in, want;
  };
  const Case cases[] = {
      {"window title", "\x1b]0;owned\x07 down", "\\x1b]0;owned\\x07 down"},
      {"clear screen", "a\x1b[2Jb", "a\\x1b[2Jb"},
      {"carriage return and DEL", "ok\rFAIL\x7f", "ok\\x0dFAIL\\x7f"},
      {"C1 control in UTF-8",
       "x\xc2\x9b"
       "31mred",
       "x\\u009b31mred"},
      {"stray C1 byte",
       "x\x9b"
       "31m",
       "x\\x9b31m"},
      {"kept as they are", "tab\tline\nZoë 名前", "tab\tline\nZoë 名前"},
  };
  // Colours stay on, so the test also shows that escaping leaves intact the colour wrapping the
  // program adds itself.
  SetColorsEnabled(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Streams s;
    s.ui->Failed(c.in);
    // The message is escaped inside the FAILED block.
    EXPECT_EQ(s.err.str(), FailureColor("FAILED") + "\n" + c.want + "\n\n");
    // Text passed through %s is escaped, just as literal text is.
    s.ui->Warn("warn %s", {c.in});
    s.ui->Say(c.in);
    EXPECT_EQ(s.out.str(), WarningColor("warn " + c.want) + "\n" + c.want + "\n");

    Streams p;
    // The outside text comes first as its own input line, followed by 1.
    p.in.str(c.in + "\n1\n");
    std::string answer;
    auto prompt = p.ui->ChoicesPrompt("Pick " + c.in, {c.in}, {.Required = true});
    ASSERT_TRUE(prompt->Resolve(&answer));
    // The only choice offered is c.in, so the answer must equal it unescaped; escaping applies
    // only to what is displayed.
    EXPECT_EQ(answer, c.in);  // the choice itself is unchanged
    // No OSC sequence, which the window title case would start, reaches the prompt output.
    EXPECT_EQ(p.out.str().find('\x1b' + std::string("]")), std::string::npos);
    // The question and the numbered choice are both shown escaped.
    EXPECT_NE(p.out.str().find("Pick " + c.want + "\n1. " + c.want), std::string::npos) << p.out.str();
  }
  SetColorsEnabled(false);
}

}  // namespace
}  // namespace pn::terminal
