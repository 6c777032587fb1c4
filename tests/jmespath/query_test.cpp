// Behaviour beyond the public compliance suite: exact numbers, repeated
// member names, error texts, nesting limits and huge indices.
#include <gtest/gtest.h>

#include <string>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "jmespath/jmespath.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::jmespath {
namespace {

// A parse failure is recorded as a test failure and replaced by a default json::Value, so the
// query still runs instead of reading an empty result.
json::Value Doc(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

// The compact JSON text of the result, or "error <kind>: <message>".
std::string Query(std::string_view expression, std::string_view data) {
  // Results are written with no indent and no HTML escaping, so the tables can spell expected
  // output compactly and keep <, > and & as they are.
  auto result = Search(expression, Doc(data));
  if (result) return json::Write(*result, {.indent = "", .escape_html = false});
  const auto* detail = result.error().As<QueryError>();
  // Turns errors into "error <kind>: <message>", so one string comparison checks both kind and
  // text. "?" marks an error without QueryError detail.
  return "error " + std::string(detail ? ErrorKindName(detail->kind) : "?") + ": " + result.error().message();
}

// The string_view fields point at literals in the test tables, which outlive each RunTable call.
struct Case {
  std::string_view expression;
  std::string_view data;
  std::string_view want;
};

void RunTable(const std::vector<Case>& cases) {
  // EXPECT rather than ASSERT, so every row runs; a failing row is named by its expression and
  // data.
  for (const Case& c : cases) EXPECT_EQ(Query(c.expression, c.data), c.want) << c.expression << " on " << c.data;
}

// In the sort row the two values differ only in the last digit and share one double. Only exact
// integer comparison yields the expected order.
TEST(Numbers, IntegersStayExactBeyondDoublePrecision) {
  RunTable({
      // 2^53 + 1 has no double of its own; arithmetic and comparison must not round it.
      {"sum(@)", "[9007199254740993, 1]", "9007199254740994"},
      {"abs(@)", "-9007199254740993", "9007199254740993"},
      {"max(@)", "[9007199254740992, 9007199254740993]", "9007199254740993"},
      {"[?@ == `9007199254740993`]", "[9007199254740992, 9007199254740993]", "[9007199254740993]"},
      {"sort(@)", "[9007199254740993, 9007199254740992]", "[9007199254740992,9007199254740993]"},
      {"floor(@)", "12345678901234567", "12345678901234567"},
      // Untouched numbers keep their text; computed ones get the plain form.
      {"a", R"({"a": 1.50})", "1.50"},
      {"to_number('2.50')", "null", "2.50"},
      {"ceil(`1.2`)", "null", "2"},
      {"avg(@)", "[1, 2]", "1.5"},
      // An integer sum that overflows 64 bits continues in floating point.
      {"sum(@)", "[9223372036854775807, 1]", "9223372036854775808"},
  });
}

// Each input fits in a double, but their sum, 2e308, exceeds the largest double and has no JSON
// form. avg fails as well even though the true mean, 1e308, would fit.
TEST(Numbers, ResultsWithoutJsonFormAreErrors) {
  RunTable({
      {"sum(@)", "[1e308, 1e308]", "error invalid-value: number out of range: the result has no JSON form"},
      {"avg(@)", "[1e308, 1e308]", "error invalid-value: number out of range: the result has no JSON form"},
  });
}

// Only text that is itself a JSON number converts, and it keeps its spelling (-0.5e3 stays
// -0.5e3). A leading blank, plus sign, leading zero, bare point at either end, hex, empty text and
// NaN all give null rather than an error.
TEST(Numbers, ToNumberAcceptsJsonNumbersOnly) {
  RunTable({
      {"to_number('-0.5e3')", "null", "-0.5e3"},
      {"to_number('0')", "null", "0"},
      {"to_number(' 1')", "null", "null"},
      {"to_number('+1')", "null", "null"},
      {"to_number('01')", "null", "null"},
      {"to_number('1.')", "null", "null"},
      {"to_number('.5')", "null", "null"},
      {"to_number('0x10')", "null", "null"},
      {"to_number('')", "null", "null"},
      {"to_number('NaN')", "null", "null"},
  });
}

// A repeated key takes its later value but keeps its first position, so keys gives ["a","b"] and
// values gives [3,2]. In the hash {a: a, a: b} the second entry likewise wins, giving 2.
TEST(Objects, RepeatedMemberNamesCountOnceWithTheLastValue) {
  const char* doc = R"({"a": 1, "b": 2, "a": 3})";
  RunTable({
      {"a", doc, "3"},
      {"keys(@)", doc, R"(["a","b"])"},
      {"values(@)", doc, "[3,2]"},
      {"length(@)", doc, "2"},
      {"*", doc, "[3,2]"},
      {"merge(@, `{}`)", doc, R"({"a":3,"b":2})"},
      {"@ == `{\"b\": 2, \"a\": 3}`", doc, "true"},
      {"{a: a, a: b}", doc, R"({"a":2})"},
  });
}

// Number text inside the written string stays as in the input, so 2.50 is not shortened to 2.5.
TEST(Text, ToStringWritesPlainJson) {
  // No HTML escaping, no blanks: the text a JSON encoder gives.
  RunTable({
      {"to_string(@)", R"({"t": "<a&b>", "n": [1, 2.50]})", R"("{\"t\":\"<a&b>\",\"n\":[1,2.50]}")"},
      {"to_string('<&>')", "null", R"("<&>")"},
  });
}

// "añ☃𝄞" counts as 4 code points although its UTF-8 form is longer, and the four-byte 𝄞 stays
// whole when reversed. sort puts é after z, ordering by code point rather than by language rules.
TEST(Text, CodePointsNotBytes) {
  RunTable({
      {"length(@)", R"("añ☃𝄞")", "4"},
      {"reverse(@)", R"("añ☃𝄞")", R"("𝄞☃ña")"},
      {"sort(@)", R"(["é", "z", "a"])", R"(["a","z","é"])"},
  });
}

// Indices beyond 64 bits give null instead of wrapping to a valid position. Slice bounds clamp to
// the ends: [-huge:] and [:huge] give the whole array, and a step of -huge from the end takes only
// the last element, 2. [::9223372036854775807] takes index 0 and then jumps past the end.
TEST(Indices, HugeNumbersAreClampedNotOverflowed) {
  const char* doc = "[0, 1, 2]";
  RunTable({
      {"[99999999999999999999]", doc, "null"},
      {"[-99999999999999999999]", doc, "null"},
      {"[-99999999999999999999:]", doc, "[0,1,2]"},
      {"[:99999999999999999999]", doc, "[0,1,2]"},
      {"[::-99999999999999999999]", doc, "[2]"},
      {"[::9223372036854775807]", doc, "[0]"},
      {"[-9223372036854775808::-9223372036854775808]", doc, "[]"},
  });
}

// Columns are 1-based. In "foo[" the end of the query is column 5, one past the last character,
// and in "a = b" column 3 is where "=" sits.
TEST(Errors, NameTheirKindAndPlace) {
  RunTable({
      {"foo[", "{}",
       R"(error syntax: syntax error at column 5: expected a number, ":" or "*" after "[" but found end of query)"},
      {"foo bar", "{}", R"(error syntax: syntax error at column 5: unexpected "bar")"},
      {"a = b", "{}", R"(error syntax: syntax error at column 3: "=" is not an operator; use "==" to compare)"},
      {"'abc", "{}", "error syntax: syntax error at column 1: unterminated raw string"},
      {"`{`", "{}", "error syntax: syntax error at column 1: invalid JSON literal: unexpected end of JSON input"},
      {"nope(@)", "{}", "error unknown-function: unknown function: nope()"},
      {"length(@, @)", "{}", "error invalid-arity: invalid arity: length() takes 1 argument, got 2"},
      {"merge()", "{}", "error invalid-arity: invalid arity: merge() takes at least 1 argument, got 0"},
      {"abs('x')", "{}", "error invalid-type: invalid type: abs() expects argument 1 to be number, got string"},
      {"sort_by(@, &a)", R"([{"a": 1}, {"a": "x"}])",
       "error invalid-type: invalid type: sort_by() expects the expression to give all numbers or all strings"},
      {"map(@, @)", "[]",
       "error invalid-type: invalid type: map() expects argument 1 to be expression (&...), got array"},
      {"&a", "{}", "error invalid-type: invalid type: an expression (&...) can only be a function argument"},
      {"[::0]", "[]", "error invalid-value: invalid value: a slice step cannot be 0"},
  });
}

TEST(Errors, TypeErrorsInsideProjectionsStopTheQuery) {
  // A failing function on one element fails the whole search, not just that element.
  EXPECT_EQ(Query("[].abs(@)", R"([1, "x"])"),
            "error invalid-type: invalid type: abs() expects argument 1 to be number, got string");
}

// Each of the seven shapes nests 20000 levels through a different rule: grouping, sub-expression,
// not, brackets, pipe, projection and function call. Each parse path is therefore checked against
// the depth limit.
TEST(Limits, DeepNestingIsRefusedWithoutCrashing) {
  const std::string deep = "query nested too deeply";
  auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  for (int n : {20000}) {
    for (const std::string& expression :
         {repeat("(", n) + "a" + repeat(")", n), repeat("a.", n) + "a", repeat("!", n) + "a",
          repeat("[", n) + "a" + repeat("]", n), repeat("a|", n) + "a", repeat("[*]", n),
          repeat("abs(", n) + "@" + repeat(")", n)}) {
      auto compiled = Compile(expression);
      // ASSERT stops at the first shape that compiles, because error() on a successful value below
      // would not hold an error.
      ASSERT_FALSE(compiled.has_value()) << expression.substr(0, 20);
      EXPECT_THAT(compiled, FailsWith(::testing::HasSubstr(deep))) << compiled.error().message();
    }
  }
  // Reasonable depths still work.
  EXPECT_EQ(Query(repeat("(", 150) + "a" + repeat(")", 150), R"({"a": 1})"), "1");
  // 150 levels stay under the limit. A chain of 150 missing members ends in null, and 150 nested
  // list wrappers around @ rebuild 1 inside 150 arrays.
  EXPECT_EQ(Query(repeat("a.", 150) + "b", "{}"), "null");
  EXPECT_EQ(Query(repeat("[", 150) + "@" + repeat("]", 150), "1"), repeat("[", 150) + "1" + repeat("]", 150));
}

// The copy is taken before either search. The original and the copy then search different
// documents and give independent results, ["a","b"] and [].
TEST(Expressions, CompiledOnceSearchManyAndCopyable) {
  auto compiled = Compile("people[?age > `30`].name | sort(@)");
  ASSERT_TRUE(compiled.has_value());
  Expression copy = *compiled;
  auto first = compiled->Search(Doc(R"({"people": [{"name": "b", "age": 40}, {"name": "a", "age": 31}]})"));
  auto second = copy.Search(Doc(R"({"people": [{"name": "c", "age": 20}]})"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(json::Write(*first), R"(["a","b"])");
  EXPECT_EQ(json::Write(*second), "[]");
}

// A pipe ends a projection. In a[*].b[0] the [0] applies to each b, giving [1,3]; after | it
// applies to the projected list [[1,2],[3]], giving [1,2]. The filter keeps only the second
// element (3 > 1), so length is 1, while a[*].b.length(@) stays projected and gives [2,1].
TEST(Expressions, PipeEndsAProjection) {
  const char* doc = R"({"a": [{"b": [1, 2]}, {"b": [3]}]})";
  RunTable({
      {"a[*].b[0]", doc, "[1,3]"},
      {"a[*].b | [0]", doc, "[1,2]"},
      {"a[].b[]", doc, "[1,2,3]"},
      {"a[?b[0] > `1`].b[] | length(@)", doc, "1"},
      {"a[*].b.length(@)", doc, "[2,1]"},
  });
}

}  // namespace
}  // namespace pn::jmespath
