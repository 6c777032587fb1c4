// The details of the hand-written readers that a person editing the
// instance file by hand is likely to rely on.
#include "kvstore/formats.h"

#include <gtest/gtest.h>

#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::kvstore {
namespace {

// Returns a placeholder naming the key when it is absent or not a string, so a failed EXPECT_EQ
// shows which key went wrong instead of an empty string.
std::string TextAt(const json::Value& doc, std::string_view key) {
  const json::Value* v = doc.find(key);
  return v && v->is_string() ? v->text() : "<" + std::string(key) + " missing>";
}

TEST(Properties, SeparatorsCommentsContinuationsAndEscapes) {
  auto doc = ParsePropertiesConfig(
      "# comment\n! also comment\n  a = one\nb:two\nc three\nlong = first \\\n    second\n"
      "esc = tab\\there\\u00e9\nkey\\ with\\=sep = v\nempty=\n\r\nlast=x\\");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(TextAt(*doc, "a"), "one");
  EXPECT_EQ(TextAt(*doc, "b"), "two");
  EXPECT_EQ(TextAt(*doc, "c"), "three");
  EXPECT_EQ(TextAt(*doc, "long"), "first second");
  EXPECT_EQ(TextAt(*doc, "esc"), "tab\there\xc3\xa9");
  EXPECT_EQ(TextAt(*doc, "key with=sep"), "v");
  EXPECT_EQ(TextAt(*doc, "empty"), "");
  EXPECT_EQ(TextAt(*doc, "last"), "x");
}

// export is ignored. An unquoted value ends at " #" with trailing blanks trimmed, while a # inside
// a word stays (a#b). Single quotes keep everything literally, and double quotes decode \n and \".
// An unclosed quote or text after a closing quote makes the whole parse fail.
TEST(Dotenv, QuotesExportAndComments) {
  auto doc = ParseDotenvConfig(
      "# comment\nexport A=plain value # trailing\nB='single # kept \\n'\nC=\"double\\nline \\\"q\\\"\"\n"
      "D=\nE=a#b\r\n");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(TextAt(*doc, "A"), "plain value");
  EXPECT_EQ(TextAt(*doc, "B"), "single # kept \\n");
  EXPECT_EQ(TextAt(*doc, "C"), "double\nline \"q\"");
  EXPECT_EQ(TextAt(*doc, "D"), "");
  EXPECT_EQ(TextAt(*doc, "E"), "a#b");
  EXPECT_FALSE(ParseDotenvConfig("A='open\n"));
  EXPECT_FALSE(ParseDotenvConfig("A=\"x\" junk\n"));
}

// Keys before any section and keys under [DEFAULT] land at the top, while keys under [push] become
// push.region. Outside quotes a ; after whitespace ends the value, but a;b stays whole. A line
// with neither = nor : fails.
TEST(Ini, SectionsQuotesAndInlineComments) {
  auto doc = ParseIniConfig(
      "; top\ninstance_name = \"quoted ; not comment\"\n[push]\nregion: us-south ; inline\n"
      "[DEFAULT]\nplain = a;b\n");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(TextAt(*doc, "instance_name"), "quoted ; not comment");
  EXPECT_EQ(TextAt(*doc, "push.region"), "us-south");
  EXPECT_EQ(TextAt(*doc, "plain"), "a;b");
  EXPECT_FALSE(ParseIniConfig("no delimiter here\n"));
}

// All three comment styles are skipped, and numbers keep their literal text (-1.5e2). A trailing
// comma in a list is allowed, and two blocks with the same type and label merge their attributes
// under service.push. An unclosed list or block, an unknown bare word, a heredoc and a stray
// closing brace are all rejected.
TEST(Hcl, AttributesBlocksListsAndComments) {
  auto doc = ParseHclConfig(
      "# c1\n// c2\n/* c3\n */ instance_name = \"push-demo\"\ncount = 3\nratio = -1.5e2\non = true\n"
      "tags = [\"a\", \"b\",]\nservice \"push\" { region = \"us-south\" }\nservice \"push\" { plan = \"lite\" }\n"
      "inline = { x = 1, y = \"z\" }\n");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(TextAt(*doc, "instance_name"), "push-demo");
  EXPECT_EQ(doc->find("count")->text(), "3");
  EXPECT_EQ(doc->find("ratio")->text(), "-1.5e2");
  EXPECT_TRUE(doc->find("on")->as_bool());
  EXPECT_EQ(doc->find("tags")->items().size(), 2u);
  const json::Value* push = doc->find("service")->find("push");
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(TextAt(*push, "region"), "us-south");
  EXPECT_EQ(TextAt(*push, "plan"), "lite");
  EXPECT_EQ(TextAt(*doc->find("inline"), "y"), "z");
  for (const char* bad : {"a = ", "a = [1, 2", "a { b = 1", "a = nope", "a = <<EOF\nx\nEOF\n", "}"})
    EXPECT_FALSE(ParseHclConfig(bad)) << bad;
}

// 100000 unclosed list openings must give a parse failure instead of exhausting the stack.
TEST(Hcl, DeepNestingIsRefusedNotACrash) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "a = [";
  EXPECT_FALSE(ParseHclConfig(deep));
}

// Each of the 41 anchors is small as written; the parser has to stop with a "too large" error
// before expanding them.
TEST(Yaml, AliasExpansionIsBounded) {
  // Each level doubles the tree; fully expanded it would hold 2^40 entries.
  std::string doc = "l0: &l0 [x, x]\n";
  for (int i = 1; i <= 40; ++i)
    doc += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" + std::to_string(i - 1) + ", *l" +
           std::to_string(i - 1) + "]\n";
  auto parsed = ParseYamlConfig(doc);
  ASSERT_FALSE(parsed);
  EXPECT_THAT(parsed, FailsWith(::testing::HasSubstr("too large")));
}

// Numbers keep their literal text, a bare date is read back as the string 2024-01-02, and the
// [push] table becomes a nested object.
TEST(Toml, TablesDatesAndNumbers) {
  auto doc = ParseTomlConfig("instance_name = 'x'\nn = 7\nf = 0.5\nwhen = 2024-01-02\n[push]\nregion = 'eu-gb'\n");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->find("n")->text(), "7");
  EXPECT_EQ(doc->find("f")->text(), "0.5");
  EXPECT_EQ(TextAt(*doc, "when"), "2024-01-02");
  EXPECT_EQ(TextAt(*doc->find("push"), "region"), "eu-gb");
}

}  // namespace
}  // namespace pn::kvstore
