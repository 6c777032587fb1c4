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
  std::string deep(100000, '[');
  EXPECT_FALSE(Parse(deep));
}

TEST(JsonWrite, IndentsAndSortsLikeThePlatform) {
  auto v = Parse(R"({"b":[1,{"z":1,"a":2}],"a":{},"c":[]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(Write(*v, {.indent = "  ", .sort_keys = true}),
            "{\n  \"a\": {},\n  \"b\": [\n    1,\n    {\n      \"a\": 2,\n      \"z\": 1\n    }\n  ],\n  \"c\": []\n}");
}

TEST(JsonWrite, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(Write(Value(std::string("a\xff"
                                    "b"))),
            "\"a\\ufffdb\"");
}

TEST(JsonRaw, KeepsExactMemberText) {
  auto members = ParseRawObject(R"({"a": [1, 2 ], "b":{"x" :1}})");
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 2u);
  EXPECT_EQ((*members)[0].raw, "[1, 2 ]");
  EXPECT_EQ((*members)[1].raw, R"({"x" :1})");
  EXPECT_FALSE(ParseRawObject("[1]"));
  auto items = ParseRawArray(R"([ {"a":1} , 2])");
  ASSERT_TRUE(items);
  EXPECT_EQ((*items)[0], R"({"a":1})");
}

TEST(JsonNumbers, FormatAndConvert) {
  EXPECT_EQ(FormatNumber(1e21), "1e+21");
  EXPECT_EQ(FormatNumber(1e-7), "1e-7");
  EXPECT_EQ(FormatNumber(0.1), "0.1");
  EXPECT_EQ(FormatNumber(100), "100");
  EXPECT_EQ(Value::NumberText("3.0").to_int64(), std::nullopt);
  EXPECT_EQ(Value::NumberText("-3").to_int64(), -3);
  EXPECT_EQ(Value::NumberText("-3").to_uint64(), std::nullopt);
}

}  // namespace
}  // namespace pn::json
