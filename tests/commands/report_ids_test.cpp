// The ID forms of `message report`, read from text: what each yields, and
// the line each refusal names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/pushservicev1/report/ids.h"
#include "commands/pushservicev1/report/wait.h"

namespace pn::commands::pushservicev1::report {
namespace {

Result<std::vector<std::string>> Parse(const std::string& text) {
  // The source is named "f", so every refusal begins "f, line N".
  ByteSource in(std::string_view(text), "f");
  IdList ids;
  // PN_CHECK returns the parse error to the caller, which the refusal test reads.
  PN_CHECK(ParseIds(in, ids));
  std::vector<std::string> out;
  for (std::size_t i = 0; i < ids.size(); ++i) out.emplace_back(ids[i]);
  return out;
}

TEST(ReportIds, EveryFormYieldsItsIdsInOrderEachOnce) {
  using V = std::vector<std::string>;
  // The first case trims spaces, accepts CRLF, skips the blank line and keeps only the first a1.
  // The last case is the longest accepted ID, 64 characters.
  const std::vector<std::pair<std::string, V>> cases = {
      {"a1\nb-2\n\n  c_3  \r\na1\n", {"a1", "b-2", "c_3"}},
      {"", {}},
      {"[]", {}},
      {"[\"a\", \"b\",\"a\"]\n", {"a", "b"}},
      // What send-in-bulk prints: other members, nested values, escapes.
      {R"([{"message": {"alert": "x \"y\" \u00e9", "n": [1, -2.5e3, true, null]}, "messageId": "m1"},
           {"messageId": "m2", "settings": {}}])",
       {"m1", "m2"}},
      {R"({"messageId": "solo", "message": {"alert": "hi"}})", {"solo"}},
      {"{\"messageId\":\"l1\"}\n{\"messageId\":\"l2\"}\n", {"l1", "l2"}},
      {std::string(64, 'z'), {std::string(64, 'z')}},
  };
  for (const auto& [text, want] : cases) {
    auto got = Parse(text);
    ASSERT_TRUE(got) << text << ": " << got.error().message();
    EXPECT_EQ(*got, want) << text;
  }
}

TEST(ReportIds, BadInputNamesItsLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\nb c\n", "f, line 2: not a message ID: \"b c\""},
      {std::string(65, 'z'), "f, line 1: not a message ID"},
      {"a\nb/c", "f, line 2: not a message ID: \"b/c\""},
      {"[\"a\",\n\"b\\u0041\"]", "f, line 2: not a message ID: \"b?\""},
      {"[\"a\",\n 7]", "f, line 2: expected a message ID or the answer of a sent message"},
      {"[\"a\"\n\"b\"]", "f, line 2: not valid JSON"},
      {"[\"a\"] x", "f, line 1: not valid JSON"},
      {"[{\"message\": {}},\n{\"messageId\": \"x\"}]", "f, line 1: an answer without a message ID"},
      {"{\"messageId\": null}", "f, line 1: an answer without a message ID"},
      {"{\"messageId\": \"a\"}\n{\"messageId\": \"b\"\n", "f, line 3: not valid JSON"},
      {"{\"messageId\": \"a\", \"x\": [1, tru]}", "f, line 1: not valid JSON"},
      {std::string(10000, '['), "f, line 1: expected a message ID or the answer of a sent message"},
      {"[{\"x\": " + std::string(10000, '[') + "]", "f, line 1: not valid JSON"},
  };
  for (const auto& [text, error] : cases) {
    auto got = Parse(text);
    ASSERT_FALSE(got) << text;
    EXPECT_NE(got.error().message().find(error), std::string::npos) << got.error().message();
  }
}

TEST(ReportIds, CommaListAndDuplicates) {
  // Duplicates are dropped while the first-seen order is kept, so "z" ends up third.
  auto ids = ReadIds("x,y,x,z");
  ASSERT_TRUE(ids);
  ASSERT_EQ(ids->size(), 3u);
  EXPECT_EQ((*ids)[2], "z");
  // An empty item, a trailing comma and a space are all refused.
  EXPECT_FALSE(ReadIds("x,,y"));
  EXPECT_FALSE(ReadIds("x,"));
  EXPECT_FALSE(ReadIds("x y"));
}

TEST(ReportIds, ManyIdsStayDistinct) {
  IdList ids;
  // Add succeeds even for a duplicate. 100000 adds of 60000 distinct IDs leave 60000, with id59999
  // last, since i < 60000 adds each one first.
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(ids.Add("id" + std::to_string(i % 60000)));
  ASSERT_EQ(ids.size(), 60000u);
  EXPECT_EQ(ids[59999], "id59999");
}

TEST(ReportWait, Durations) {
  const std::vector<std::pair<std::string, long long>> good = {
      {"90s", 90}, {"10m", 600}, {"1h", 3600}, {"1h30m", 5400}};
  for (const auto& [text, seconds] : good) {
    auto d = ParseDuration(text);
    ASSERT_TRUE(d) << text;
    EXPECT_EQ(d->count(), seconds) << text;
  }
  // Refused: empty, no unit, zero, a unit alone, negative, units out of order, a fraction, an
  // unknown unit, and a space.
  for (const char* bad : {"", "10", "0s", "m", "-1s", "1s1h", "1.5h", "10x", "1h 2m"})
    EXPECT_FALSE(ParseDuration(bad)) << bad;
}

}  // namespace
}  // namespace pn::commands::pushservicev1::report
