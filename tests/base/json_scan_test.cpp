// The scanner accepts only what the full reader reads, and the forms
// people write; what it leaves (a lone surrogate, broken UTF-8) is left to
// the reader's own words.
#include <gtest/gtest.h>

#include <string>

#include "base/json/parse.h"
#include "base/json/scan.h"
#include "base/json/write.h"

namespace pn::json {
namespace {

// Counts text as accepted only when Skip reads one value within a nesting depth of 200 and nothing
// but blanks follows it. So "{} {}" is refused: Blanks stops at the second "{", which leaves pos
// at 3 of 5.
bool Skips(std::string_view text) {
  Scan s(text);
  if (!s.Skip(200)) return false;
  s.Blanks();
  return s.pos() == text.size();
}

// Pairs each form with its verdict. Every form the scanner accepts must also be read by Parse. The
// refused forms include lone or reversed surrogate escapes, broken or overlong UTF-8, a raw tab,
// trailing commas and malformed numbers. They also include a member repeated within one object,
// while the same name in two sibling objects passes. A member name written with an escape is
// refused too.
TEST(JsonScan, AcceptsWhatPeopleWriteAndNothingTheReaderRefuses) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"a":1,"b":[true,false,null],"c":{}})", true},
      {"{\n  \"a\": [ 1 , 2.5 , -0.5E+2, 1e-3, 0 ],\r\n\t\"b\" : \"x\"\n}", true},
      {R"(["<a&b>", "\u003C\u003e", "\/\b\f\n\r\t\"\\", "\ud83d\ude00", "\u0000"])", true},
      {"[\"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80 \xe2\x80\xa8\"]", true},
      {R"([[[[]]],{"":{"":""}}])", true},
      {R"("\ud800")", false},
      {R"("\udc00\ud800")", false},
      {R"("\ud800\u0041")", false},
      {"\"\xc3\x28\"", false},
      {"\"\xed\xa0\x80\"", false},
      {"\"\xc0\xaf\"", false},
      {"\"a\tb\"", false},
      {R"("\x")", false},
      {R"("\u12G4")", false},
      {R"("open)", false},
      {"[1,]", false},
      {"{\"a\" 1}", false},
      {"[01]", false},
      {"[1.]", false},
      {"[-]", false},
      {"[1e]", false},
      {"[tru]", false},
      {"{} {}", false},
      {R"({"a":1,"b":{"a":2},"a":3})", false},
      {R"([{"a":1},{"a":2}])", true},
      {R"({"\u0061":1})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Skips(c.text), c.accepted) << c.text;
    // Only accepted text is handed to Parse. A refused form may or may not be read by the reader,
    // and this test does not check which.
    if (Skips(c.text)) {
      EXPECT_TRUE(Parse(c.text).has_value()) << c.text;
    }
  }
}

// Sixteen bytes are looked at together: a byte that ends or breaks a
// string is found at every place in such a group and in the tail after.
TEST(JsonScan, FindsEveryByteThatMattersWhereverItStands) {
  // Moves the inserted bytes through all 40 positions of the run of 'x', so each one lands at
  // every offset of the 16-byte groups and of the tail.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string plain(40, 'x');
    // Pairs each inserted form with its verdict. A bare quote ends the string early, leaving stray
    // bytes. A control byte below 0x20 is refused, while 0x7f passes. "\xc3\xa9\xe6\x97" cuts a
    // three-byte sequence short, so the following 'x' breaks it.
    for (auto [inserted, accepted] : {std::pair<std::string, bool>{"\"", false},
                                      {"\\n", true},
                                      {"\\q", false},
                                      {"\x01", false},
                                      {"\x7f", true},
                                      {"\xc3\xa9", true},
                                      {"\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", true},
                                      {"\xc3\xa9\xe6\x97", false},
                                      {"\xc3", false},
                                      {"\xff", false}}) {
      std::string text = "\"" + plain.substr(0, at) + inserted + plain.substr(at) + "\"";
      EXPECT_EQ(Skips(text), accepted) << at << " " << inserted;
      std::string_view inner;
      bool escaped = false;
      Scan s(text);
      if (accepted) {
        // String leaves inner as the raw bytes between the quotes, with escapes undecoded. It sets
        // escaped only when a backslash was inserted.
        ASSERT_TRUE(s.String(&inner, &escaped));
        EXPECT_EQ(inner, text.substr(1, text.size() - 2));
        EXPECT_EQ(escaped, inserted[0] == '\\');
      }
    }
  }
}

// Where a value ends by brackets and quotes alone, its content unchecked.
TEST(JsonScan, ExtentFollowsBracketsAndQuotesOnly) {
  struct Case {
    std::string text;
    Extent extent;
    std::size_t end;
  };
  // end is the offset just past the value. For example, {"a":"]}\"}"} is 13 bytes, because the
  // "]}" and the escaped quote inside the string do not count. A bracket depth past 200 is kBad,
  // so 300 nested pairs fail while 100 pairs end at 200.
  const Case cases[] = {
      {R"({"a":"]}\"}"} ,)", Extent::kDone, 13},
      {R"([1,{"b":[2,"x"]},"\\"]x)", Extent::kDone, 22},
      {"{\"a\":\"\x01 not checked \xff\"}", Extent::kDone, 23},
      {R"("a\"b" x)", Extent::kDone, 6},
      {"123,", Extent::kDone, 3},
      {"true ", Extent::kDone, 4},
      {R"({"a":[1,2)", Extent::kMore, 0},
      {R"({"a":"x\")", Extent::kMore, 0},
      {"", Extent::kMore, 0},
      {R"({"a":[1}])", Extent::kBad, 0},
      {R"([1,2})", Extent::kBad, 0},
      {"]", Extent::kBad, 0},
      {std::string(300, '[') + std::string(300, ']'), Extent::kBad, 0},
      {std::string(100, '[') + std::string(100, ']'), Extent::kDone, 200},
  };
  for (const auto& c : cases) {
    std::size_t end = 0;
    // end is compared only for kDone; for kMore and kBad it is left unchecked.
    EXPECT_EQ(ValueExtent(c.text, end, 200), c.extent) << c.text;
    if (c.extent == Extent::kDone) {
      EXPECT_EQ(end, c.end) << c.text;
    }
  }
}

// Strings, escapes and brackets are followed 64 bytes at a time: wherever
// a block boundary falls, the extent is where the checked reader ends.
TEST(JsonScan, ExtentAgreesWithTheReaderAcrossEveryBlockBoundary) {
  // Each piece puts escaped backslashes, escaped quotes or brackets inside strings, so that a
  // block boundary can fall between a backslash and the byte it escapes.
  const std::string pieces[] = {R"("\\")", R"("\"]")", R"("\\\"}")", R"(["}"])", R"({"k":"\\\\"})", R"([[],{}])"};
  for (std::size_t pad = 0; pad < 130; ++pad) {
    for (const std::string& piece : pieces) {
      // pad runs to 129, so the pieces cross at least two 64-byte boundaries. The trailing " ,
      // [1]" checks that the extent stops at the object's closing brace, just where Skip leaves
      // pos.
      std::string text = R"({"p":")" + std::string(pad, 'x') + R"(","v":[)" + piece + "," + piece + "]} , [1]";
      Scan s(text);
      ASSERT_TRUE(s.Skip(200)) << text;
      std::size_t end = 0;
      ASSERT_EQ(ValueExtent(text, end, 200), Extent::kDone) << text;
      EXPECT_EQ(end, s.pos()) << text;
    }
  }
}

// Blanks outside strings go, wherever a block boundary falls; blanks and
// escaped quotes inside strings stay.
TEST(JsonScan, DropBlanksLeavesTheCompactText) {
  const std::string pieces[] = {R"( "a b" )", R"("x\" y" , "\\" )", "[ 1 ,\n\t2 ]", R"({ "k" : "\\\" }" })",
                                "true\r\n  "};
  for (std::size_t pad = 0; pad < 140; ++pad) {
    for (const std::string& piece : pieces) {
      // Spaces inside the "p" string must survive while the blanks around the punctuation go, so
      // the compacted text equals what Write produces from the parsed value.
      std::string text = "{ \"p\" : \"" + std::string(pad, ' ') + "\" ,\n  \"v\" : [ " + piece + " , " + piece + " ] }";
      auto parsed = Parse(text);
      ASSERT_TRUE(parsed.has_value()) << text;
      std::string compact = text;
      // DropBlanks compacts the buffer in place and returns the new length. The string is then cut
      // to that length.
      compact.resize(DropBlanks(compact.data(), compact.size()));
      EXPECT_EQ(compact, Write(*parsed)) << text;
    }
  }
  // Already compact text keeps its length and bytes; the space inside "x y" is not dropped.
  std::string unchanged = R"({"a":"x y","b":[1,2]})";
  std::string copy = unchanged;
  EXPECT_EQ(DropBlanks(copy.data(), copy.size()), unchanged.size());
  EXPECT_EQ(copy, unchanged);
}

TEST(JsonScan, PlainIntegersAreThoseThatReadBackTheSame) {
  struct Case {
    const char* text;
    bool plain;
  };
  const Case cases[] = {
      {"0", true},
      {"-1", true},
      {"42", true},
      {"9223372036854775807", true},
      {"-9223372036854775808", true},
      {"9223372036854775808", false},
      {"-0", false},
      {"1.0", false},
      {"1e2", false},
      {"-9223372036854775809", false},
      {"01", false},
      {"", false},
      {"12345678901234567890", false},
  };
  for (const auto& c : cases) {
    Scan s(c.text);
    // The pos check makes a readable prefix count as not plain, so "1" taken from "1.0" or "0"
    // from "01" fails. Only exact decimal forms within the int64 range pass; "-0" and one past
    // either limit are refused.
    bool plain = s.PlainInteger() && s.pos() == std::string_view(c.text).size();
    EXPECT_EQ(plain, c.plain) << c.text;
  }
}

}  // namespace
}  // namespace pn::json
