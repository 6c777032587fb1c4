/*
 * Tests the JSON reader and writer on one value from text to text. Parse results are written back
 * compactly or indented with sorted keys, and failures give messages carrying a line and a column.
 * A stricter reading, Strictness::kUserInput, reports bad UTF-8, unpaired surrogates and repeated
 * members as a TextFault with a kind and a member path, while the default reading still accepts
 * those inputs. Raw member text and number formatting and conversion are checked as well.
 */
#include <gtest/gtest.h>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::json {
namespace {

TEST(JsonRoundTrip, KeepsOrderNumbersAndEscapes) {
  struct Case {
    const char* in;
    const char* compact;
  };
  const Case cases[] = {
      {R"({"b":1,"a":[true,false,null],"c":{}})", R"({"b":1,"a":[true,false,null],"c":{}})"},
      {R"( { "n" : 12345678901234567890123 , "f": 1.50e+3 } )", R"({"n":12345678901234567890123,"f":1.50e+3})"},
      {R"(["<a&b>", "\u2028", "\ud83d\ude00", "tab\there"])", R"(["\u003ca\u0026b\u003e","\u2028","😀","tab\there"])"},
      {R"("\u0001\/")", R"("\u0001/")"},
      {R"([])", R"([])"},
  };
  for (const auto& c : cases) {
    auto v = Parse(c.in);
    ASSERT_TRUE(v) << c.in << ": " << v.error().message();
    EXPECT_EQ(Write(*v), c.compact) << c.in;
  }
}

// Lines and columns count from 1. In {"a" 1} the '1' is the sixth byte, so it is column 6. In "01"
// the number ends after the leading zero, so the '1' is reported as following the top-level value.
// End-of-input messages carry no position.
TEST(JsonParse, ReportsWhatAndWhere) {
  struct Case {
    const char* in;
    const char* message;
  };
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"{\"a\" 1}", "invalid character '1' after object key (line 1, column 6)"},
      {"[1,]", "invalid character ']' looking for beginning of value (line 1, column 4)"},
      {"{}\nx", "invalid character 'x' after top-level value (line 2, column 1)"},
      {"01", "invalid character '1' after top-level value (line 1, column 2)"},
      {"\"a\nb\"", "invalid character byte 0x0a in string literal (line 1, column 3)"},
  };
  for (const auto& c : cases) {
    auto v = Parse(c.in);
    ASSERT_FALSE(v) << c.in;
    EXPECT_THAT(v, FailsWith(c.message)) << c.in;
  }
}

TEST(JsonParse, DeepNestingIsAnErrorNotACrash) {
  // The brackets are never closed, so the test shows only that Parse returns a failure and does
  // not crash.
  std::string deep(100000, '[');
  EXPECT_FALSE(Parse(deep));
}

TEST(JsonWrite, IndentsAndSortsLikeThePlatform) {
  auto v = Parse(R"({"b":[1,{"z":1,"a":2}],"a":{},"c":[]})");
  ASSERT_TRUE(v);
  // Keys are sorted at every depth, including inside the array. Empty containers stay on one line,
  // and a key is followed by ": ".
  EXPECT_EQ(Write(*v, {.indent = "  ", .sort_keys = true}),
            "{\n  \"a\": {},\n  \"b\": [\n    1,\n    {\n      \"a\": 2,\n      \"z\": 1\n    }\n  ],\n  \"c\": []\n}");
}

TEST(JsonWrite, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(Write(Value(std::string("a\xff"
                                    "b"))),
            "\"a\\ufffdb\"");
}

// What the user typed is read as text: bytes that are not UTF-8, escapes of
// half a surrogate pair and a member given twice are refused, at any depth,
// with where they stand. The service's answers are read as before.
TEST(JsonUserInput, RefusesWhatWouldBeSentAsSomethingElse) {
  struct Case {
    std::string in;
    TextFault::Kind kind;
    const char* message;
  };
  using K = TextFault::Kind;
  // Columns point at the first bad byte or at the backslash of a bad escape. Paths join members
  // with dots and items with [i], and an empty name leaves a trailing dot, as in "[1].b.". A bad
  // byte inside a member name is reported under the enclosing path. Repeated-member messages carry
  // no position.
  const Case cases[] = {
      {"\"caf\xe9\"", K::kInvalidUtf8, "invalid UTF-8 (line 1, column 5)"},  // Latin-1
      {"{\"alert\":\"caf\xe9\"}", K::kInvalidUtf8, "invalid UTF-8 in \"alert\" (line 1, column 14)"},
      {"{\"a\":\"\x80\"}", K::kInvalidUtf8, "invalid UTF-8 in \"a\" (line 1, column 7)"},          // stray continuation
      {"{\"a\":\"\xc3\"}", K::kInvalidUtf8, "invalid UTF-8 in \"a\" (line 1, column 7)"},          // cut off
      {"{\"a\":\"\xc0\xaf\"}", K::kInvalidUtf8, "invalid UTF-8 in \"a\" (line 1, column 7)"},      // overlong
      {"{\"a\":\"\xe0\x80\xaf\"}", K::kInvalidUtf8, "invalid UTF-8 in \"a\" (line 1, column 7)"},  // overlong
      {"{\"a\":\"\xed\xa0\x80\"}", K::kInvalidUtf8, "invalid UTF-8 in \"a\" (line 1, column 7)"},  // encoded surrogate
      {"{\"a\":\"\xf4\x90\x80\x80\"}", K::kInvalidUtf8, "invalid UTF-8 in \"a\" (line 1, column 7)"},  // past U+10FFFF
      {"{\"a\":\"\xff\"}", K::kInvalidUtf8, "invalid UTF-8 in \"a\" (line 1, column 7)"},
      {"{\"s\":{\"apns\":{\"payload\":{\"k\":[\"ok\",\"\xfe\"]}}}}", K::kInvalidUtf8,
       "invalid UTF-8 in \"s.apns.payload.k[1]\" (line 1, column 37)"},
      {"{\"a\":{\"k\xe9y\":1}}", K::kInvalidUtf8, "invalid UTF-8 in \"a\" (line 1, column 9)"},  // in a member name
      {R"({"a":"\ud800"})", K::kUnpairedSurrogate, R"(unpaired surrogate \ud800 in "a" (line 1, column 7))"},
      {R"({"a":"x\udc00"})", K::kUnpairedSurrogate, R"(unpaired surrogate \udc00 in "a" (line 1, column 8))"},
      {R"({"a":"\udc00\ud800"})", K::kUnpairedSurrogate, R"(unpaired surrogate \udc00 in "a" (line 1, column 7))"},
      {R"({"a":"\ud800\u0041"})", K::kUnpairedSurrogate, R"(unpaired surrogate \ud800 in "a" (line 1, column 7))"},
      {R"({"a":"\uD83D"})", K::kUnpairedSurrogate, R"(unpaired surrogate \uD83D in "a" (line 1, column 7))"},
      {R"(["\ud800"])", K::kUnpairedSurrogate, R"(unpaired surrogate \ud800 in "[0]" (line 1, column 3))"},
      {R"({"alert":"first","alert":"second"})", K::kRepeatedMember, R"(member "alert" given twice)"},
      {R"({"deviceIds":["d1"],"deviceIds":["d2"]})", K::kRepeatedMember, R"(member "deviceIds" given twice)"},
      {R"({"apns":{"badge":1,"sound":"s","badge":2}})", K::kRepeatedMember, R"(member "apns.badge" given twice)"},
      {R"([{"a":1},{"b":{"":1,"":2}}])", K::kRepeatedMember, R"(member "[1].b." given twice)"},
  };
  for (const auto& c : cases) {
    auto strict = Parse(c.in, Strictness::kUserInput);
    ASSERT_FALSE(strict) << c.in;
    EXPECT_EQ(strict.error().message(), c.message) << c.in;
    // As<TextFault> yields the fault's detail, or nullptr when the error is of another type.
    const auto* fault = strict.error().As<TextFault>();
    ASSERT_NE(fault, nullptr) << c.in;
    EXPECT_EQ(fault->kind, c.kind) << c.in;
    EXPECT_TRUE(Parse(c.in)) << "an answer of this form is still read: " << c.in;
  }
}

TEST(JsonUserInput, LenientReadingIsUnchanged) {
  // Answers: an unpaired half becomes U+FFFD, the last repeated member wins.
  auto lenient = Parse(R"({"a":"\ud800x","a":"\udc00\ud83d\ude00"})");
  ASSERT_TRUE(lenient);
  EXPECT_EQ(Write(*lenient), "{\"a\":\"\xef\xbf\xbdx\",\"a\":\"\xef\xbf\xbd\xf0\x9f\x98\x80\"}");
  // find returns the last of the repeated members, and each unpaired half has become U+FFFD.
  EXPECT_EQ(lenient->find("a")->text(), "\xef\xbf\xbd\xf0\x9f\x98\x80");
  // Good text passes the strict reading: pairs, every UTF-8 length, and a
  // large object whose keys differ (checked past the searched few).
  std::string many = "{";
  // Builds 1000 distinct names, k0 through k999.
  for (int i = 0; i < 1000; ++i) many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  for (const std::string& good :
       {std::string(R"({"a":"\ud83d\ude00 caf\u00e9","b":["é","日本","😀"],"c":{"a":1}})"), many + "}"})
    EXPECT_TRUE(Parse(good, Strictness::kUserInput)) << good.substr(0, 80);
  // The added member repeats the 501st of 1001 names, far from the newest ones, and the strict
  // reading still finds it.
  auto repeated = Parse(many + ",\"k500\":1}", Strictness::kUserInput);
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().message(), R"(member "k500" given twice)");
}

TEST(JsonRaw, KeepsExactMemberText) {
  // raw keeps each value's bytes exactly, inner blanks included ("[1, 2 ]"), but drops the blanks
  // around the value.
  auto members = ParseRawObject(R"({"a": [1, 2 ], "b":{"x" :1}})");
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 2u);
  EXPECT_EQ((*members)[0].raw, "[1, 2 ]");
  EXPECT_EQ((*members)[1].raw, R"({"x" :1})");
  // An array at the top level is refused by ParseRawObject.
  EXPECT_FALSE(ParseRawObject("[1]"));
  auto items = ParseRawArray(R"([ {"a":1} , 2])");
  ASSERT_TRUE(items);
  // Array items are likewise cut without the blanks around them.
  EXPECT_EQ((*items)[0], R"({"a":1})");
}

TEST(JsonNumbers, FormatAndConvert) {
  // Exponent form is used from 1e21 upward and for 1e-7, with no padding zeros in the exponent. A
  // whole double such as 100 prints without a decimal point.
  EXPECT_EQ(FormatNumber(1e21), "1e+21");
  EXPECT_EQ(FormatNumber(1e-7), "1e-7");
  EXPECT_EQ(FormatNumber(0.1), "0.1");
  EXPECT_EQ(FormatNumber(100), "100");
  // Conversion follows the text, not the value: "3.0" is not an int64, and a negative number is
  // not a uint64.
  EXPECT_EQ(Value::NumberText("3.0").to_int64(), std::nullopt);
  EXPECT_EQ(Value::NumberText("-3").to_int64(), -3);
  EXPECT_EQ(Value::NumberText("-3").to_uint64(), std::nullopt);
}

}  // namespace
}  // namespace pn::json
