// The YAML writer: key order, scalar styles, layout, and read-back of a
// varied corpus with an independent YAML reader.
#include "output/yaml.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>

#include "base/json/parse.h"
#include "fixture.h"
#include "output/to_value.h"
#include "push/models.h"

namespace pn::output {
namespace {

// The sort must produce exactly this order: ASCII capitals before small letters ("B" before "a");
// a letter before a digit at the same place ("ab" before "a1"); digit runs compared by value, with
// the shorter run first when the values tie ("a1", "a01", "a10"; "b9" before "b10"); "é" and then
// "_x" after the ASCII-letter keys; and all-digit keys last, in numeric order.
TEST(YamlKeys, NaturalOrder) {
  std::vector<std::string> keys = {"b10", "9",  "_x", "B",   "a10", "é",  "a", "10",
                                   "ab",  "b9", "2",  "a01", "a1",  "x_", "x-"};
  // A stable sort keeps any keys the comparator counts as equal in their input order, so the
  // expectation tests only the comparator.
  std::stable_sort(keys.begin(), keys.end(), YamlKeyLess);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "a1", "a01", "a10", "b9", "b10", "x-", "x_", "é", "_x", "2",
                                            "9", "10"}));
}

// Each case gives the style ChooseStyle must pick for the text. Plain is used when a YAML reader
// would get the same string back. Double quotes are used for text that would read as null, a
// boolean, a number or a timestamp, or that holds a tab, CR or unusual line breaks. Single quotes
// are used where ": ", " #", a leading indicator or edge spaces would be taken as syntax. Literal
// is used for multi-line text.
TEST(YamlScalars, QuotedOnlyWhereNeeded) {
  struct Case {
    std::string text;
    ScalarStyle style;
  } cases[] = {
      {"hello world", ScalarStyle::Plain},
      {"Tom & Jerry <3", ScalarStyle::Plain},
      {"a:b", ScalarStyle::Plain},
      {"a#b", ScalarStyle::Plain},
      {"-x", ScalarStyle::Plain},
      {"ümlaut 日本語", ScalarStyle::Plain},
      {"2001-12", ScalarStyle::Plain},
      {"1.2.3", ScalarStyle::Plain},
      {"", ScalarStyle::DoubleQuoted},
      {"true", ScalarStyle::DoubleQuoted},
      {"No", ScalarStyle::DoubleQuoted},
      {"on", ScalarStyle::DoubleQuoted},
      {"y", ScalarStyle::DoubleQuoted},
      {"null", ScalarStyle::DoubleQuoted},
      {"~", ScalarStyle::DoubleQuoted},
      {"123", ScalarStyle::DoubleQuoted},
      {"-1.5e3", ScalarStyle::DoubleQuoted},
      {"0x1F", ScalarStyle::DoubleQuoted},
      {"0o17", ScalarStyle::DoubleQuoted},
      {"1_000", ScalarStyle::DoubleQuoted},
      {"1:20", ScalarStyle::DoubleQuoted},
      {".inf", ScalarStyle::DoubleQuoted},
      {".NaN", ScalarStyle::DoubleQuoted},
      {"2001-12-14", ScalarStyle::DoubleQuoted},
      {"2001-12-14T21:59:43Z", ScalarStyle::DoubleQuoted},
      {"tab\there", ScalarStyle::DoubleQuoted},
      {"a: b", ScalarStyle::SingleQuoted},
      {"ends:", ScalarStyle::SingleQuoted},
      {"a #b", ScalarStyle::SingleQuoted},
      {"#c", ScalarStyle::SingleQuoted},
      {"- item", ScalarStyle::SingleQuoted},
      {" lead", ScalarStyle::SingleQuoted},
      {"trail ", ScalarStyle::SingleQuoted},
      {"*ref", ScalarStyle::SingleQuoted},
      {"---", ScalarStyle::SingleQuoted},
      {"line1\nline2", ScalarStyle::Literal},
      {"line \nline2", ScalarStyle::DoubleQuoted},
      {"\nleading", ScalarStyle::DoubleQuoted},
      {"cr\r\nlf", ScalarStyle::DoubleQuoted},
      {"two breaks\n\n", ScalarStyle::DoubleQuoted},
  };
  // With true as the second argument, "line1\nline2" is Literal. A space before a break, a leading
  // break, a CR or two trailing breaks all move the text to double quotes instead.
  for (const auto& [text, style] : cases) EXPECT_EQ(ChooseStyle(text, true), style) << text;
  // With false as the second argument, the Literal style is not chosen, and a multi-line text
  // falls back to double quotes.
  EXPECT_EQ(ChooseStyle("two\nlines", false), ScalarStyle::DoubleQuoted);
}

// The input lists keys out of order and holds empty, nested and mixed containers, so one expected
// text checks key sorting, indentation and every block form at once.
TEST(YamlLayout, BlockStyle) {
  json::Value doc = json::Parse(R"({"g":{},"b":{"c":{"d":"text"}},"a":[{"y":[1,2],"x":1.50},[3,[4]],[],{}],)"
                                R"("e":"line1\nline2\n","f":[" lead\nx","a\n\n"],"h":null,"i":"it's: ok"})")
                        .value();
  // Sequence items under a key start at the key's own column, and a sequence inside a sequence
  // continues on the same line ("- - 3"). 1.50 is printed as 1.5. " lead\nx" starts with a space,
  // so its block header carries the indent 2 and "-", since the text has no final break. "a\n\n"
  // ends in two breaks and is double-quoted. The apostrophe in "it's: ok" is doubled inside single
  // quotes.
  EXPECT_EQ(ToYaml(doc),
            "a:\n"
            "- x: 1.5\n"
            "  \"y\":\n"  // a boolean in YAML 1.1
            "  - 1\n"
            "  - 2\n"
            "- - 3\n"
            "  - - 4\n"
            "- []\n"
            "- {}\n"
            "b:\n"
            "  c:\n"
            "    d: text\n"
            "e: |\n"
            "  line1\n"
            "  line2\n"
            "f:\n"
            "- |2-\n"
            "   lead\n"
            "  x\n"
            "- \"a\\n\\n\"\n"
            "g: {}\n"
            "h: null\n"
            "i: 'it''s: ok'\n");
  EXPECT_EQ(ToYaml(json::Parse(R"({"b":1,"a":1,"b":2})").value()), "a: 1\nb: 2\n");  // the last of equal keys wins
  // A scalar or empty container at the top of the document is written alone on one line with a
  // final newline.
  EXPECT_EQ(ToYaml(json::Value("plain")), "plain\n");
  EXPECT_EQ(ToYaml(json::Value()), "null\n");
  EXPECT_EQ(ToYaml(json::Value::EmptyArray()), "[]\n");
}

TEST(YamlLayout, LongTextsAreNeverFolded) {
  std::string long_text;
  // Sixty "wordN " pieces make a line far longer than any usual folding width; the expected output
  // still keeps it after "k: " on one line.
  for (int i = 0; i < 60; ++i) long_text += "word" + std::to_string(i) + " ";
  long_text += "end";
  EXPECT_EQ(ToYaml(json::Value(json::Object{{"k", json::Value(long_text)}})), "k: " + long_text + "\n");
}

// True when a plain scalar would be read as something other than a text.
bool ReadsAsNonText(const YAML::Node& node) {
  // yaml-cpp gives plain scalars the non-specific tag "?", so any quoted scalar returns false
  // here. A plain one counts as non-text if it reads as null or decodes as a bool, double or long
  // long.
  if (node.Tag() != "?") return false;
  bool b;
  double d;
  long long i;
  return node.IsNull() || YAML::convert<bool>::decode(node, b) || YAML::convert<double>::decode(node, d) ||
         YAML::convert<long long>::decode(node, i);
}

// Walks the JSON and YAML trees together, and path names the place for failure messages, for
// example "/texts/t3". A number must be a plain scalar, and its value is compared as a double when
// it fits one. A string must have the same text and must not read as another type.
void ExpectSame(const json::Value& j, const YAML::Node& y, const std::string& path) {
  switch (j.kind()) {
    case json::Kind::Null: EXPECT_TRUE(y.IsNull()) << path; break;
    case json::Kind::Bool: EXPECT_EQ(y.as<bool>(), j.as_bool()) << path; break;
    case json::Kind::Number:
      EXPECT_EQ(y.Tag(), "?") << path;
      if (auto d = j.to_double())
        EXPECT_EQ(y.as<double>(), *d) << path;
      else
        EXPECT_EQ(y.Scalar(), j.text()) << path;  // beyond the double range: the digits as written
      break;
    case json::Kind::String:
      ASSERT_TRUE(y.IsScalar()) << path;
      EXPECT_EQ(y.Scalar(), j.text()) << path;
      EXPECT_FALSE(ReadsAsNonText(y)) << path << " reads as another type: " << y.Scalar();
      break;
    case json::Kind::Array:
      ASSERT_TRUE(y.IsSequence()) << path;
      ASSERT_EQ(y.size(), j.items().size()) << path;
      for (std::size_t i = 0; i < j.items().size(); ++i) ExpectSame(j.items()[i], y[i], path + "/" + std::to_string(i));
      break;
    case json::Kind::Object: {
      ASSERT_TRUE(y.IsMap()) << path;
      std::map<std::string, YAML::Node> members;
      // Keys are gathered into a map by their text. A YAML key written twice collapses into one
      // entry, so the size check below then fails.
      for (const auto& kv : y) {
        EXPECT_FALSE(ReadsAsNonText(kv.first)) << path << " key reads as another type: " << kv.first.Scalar();
        members[kv.first.Scalar()] = kv.second;
      }
      ASSERT_EQ(members.size(), j.members().size()) << path;
      for (const auto& m : j.members()) {
        ASSERT_TRUE(members.count(m.key)) << path << " misses key " << m.key;
        ExpectSame(m.value, members[m.key], path + "/" + m.key);
      }
      break;
    }
  }
}

// The texts cover YAML 1.1 and 1.2 booleans and nulls, number and date shapes, indicators at the
// start or inside, document markers, break and whitespace shapes, control bytes, non-ASCII text,
// invalid UTF-8 and a very long line.
const char* const kTexts[] = {
    "",
    " ",
    "  lead",
    "trail ",
    "true",
    "True",
    "yes",
    "NO",
    "on",
    "Off",
    "y",
    "n",
    "null",
    "Null",
    "~",
    "1",
    "-1",
    "+1",
    "007",
    "1.5",
    "1e5",
    "1E+5",
    ".5",
    "5.",
    "0x1F",
    "0o17",
    "0b101",
    "1_000",
    "1:20",
    "190:20:30.15",
    ".inf",
    "-.Inf",
    ".NaN",
    "2001-12-14",
    "2001-12-14t21:59:43.10-05:00",
    "2001-12-14 21:59:43.10 -5",
    "a: b",
    "a:b",
    "a #b",
    "a#b",
    "#comment",
    "- item",
    "-item",
    "-",
    "?",
    ":",
    "? x",
    ": x",
    "[a]",
    "{a: 1}",
    "a, b",
    "*ref",
    "&anchor",
    "!tag",
    "!!str",
    "|",
    ">",
    "'single'",
    "\"double\"",
    "%percent",
    "@at",
    "`tick`",
    "---",
    "...",
    "--- x",
    "=",
    "<<",
    "line1\nline2",
    "line1\nline2\n",
    "trailing\n\n\n",
    "\nleading",
    "\n",
    "\n\n",
    " indented\nnext",
    "  both\n  lines\n",
    "tab\there",
    "\ttab first",
    "cr\r\nlf",
    "bell\a",
    "esc\x1b",
    "nul\0x",
    "ümlaut",
    "日本語 テキスト",
    "emoji 😀",
    "sep\u2028x",
    "nbsp\u00a0x",
    "bom\ufeffx",
    "Tom & Jerry <3",
    "back\\slash",
    "quote'in",
    "x: \"y\"",
    "ends with colon:",
    "invalid \xff utf8",
    "last line \nspace",
    "long text with many words that a folding writer would break across several lines of the document, "
    "but this one must stay on one line however long it grows, and it grows quite long indeed",
};

// Each text appears three times: as the value of "t0", "t1" and so on, as a key whose value is its
// 1-based position (the first text, "", gets "t0" and key "" → 1), and as a list element. Numbers
// include values beyond the double and 64-bit ranges.
json::Value Corpus() {
  json::Object texts, keys;
  json::Array list;
  int n = 0;
  for (const char* t : kTexts) {
    // A char* entry ends at its first NUL, so "nul\0x" arrives as "nul". The comparison literal
    // stops there as well, so it matches, and the five-byte string with the NUL and "x" is
    // rebuilt.
    std::string text = std::string(t) == "nul\0x" ? std::string("nul\0x", 5) : std::string(t);
    texts.push_back({"t" + std::to_string(n++), json::Value(text)});
    keys.push_back({text, json::Value(n)});
    list.push_back(json::Value(text));
  }
  json::Value numbers = json::Parse(R"([0, -0, 7, -12, 123456789012345678, 9223372036854775807,
      12345678901234567890123, 1e400, -1e400, 1.5, -3.25, 1e-7, 1e21, 2.5e+300, 100000.5, 1234567.5, 0.000123])")
                            .value();
  json::Value nested =
      json::Parse(R"({"a":[{"b":[[],{},[1,[2,{"c":null}]]],"d":{"e":{"f":false}}}],"g":true})").value();
  // Keys of 1500 characters exceed the 1024 characters YAML allows for an implicit key. The three
  // that follow check a long key with a sequence value, one with a mapping value and one with a
  // scalar value.
  std::string long_key(1500, 'k');
  keys.push_back(
      {long_key, json::Value(json::Array{json::Value(1), json::Value(json::Object{{"a", json::Value(2)}})})});
  keys.push_back({long_key + "2", json::Value(json::Object{{"b", json::Value("x")}})});
  keys.push_back({long_key + "3", json::Value("y")});
  return json::Value(json::Object{{"texts", json::Value(std::move(texts))},
                                  {"keys", json::Value(std::move(keys))},
                                  {"list", json::Value(std::move(list))},
                                  {"numbers", numbers},
                                  {"nested", nested}});
}

// The JSON and the YAML output of one result, as printed.
std::pair<json::Value, YAML::Node> BothForms(const Value& result, std::string_view status = "") {
  // The same result is printed once in each format into separate captured streams. Each stream is
  // then read back by a different reader: the project's JSON parser and yaml-cpp.
  testing::Capture json_out, yaml_out;
  json_out.utils->PrintOutput(result, "json", "", status);
  yaml_out.utils->PrintOutput(result, "yaml", "", status);
  return {json::Parse(json_out.out.str()).value(), YAML::Load(yaml_out.out.str())};
}

TEST(YamlReadBack, SameDataAsTheJsonOutput) {
  auto [j, y] = BothForms(Value::FromJson(Corpus()));
  ExpectSame(j, y, "");
  // "yes: no" both reads as booleans and contains ": ", so the status member must come back as
  // that exact text in both forms.
  auto [js, ys] = BothForms(Value::FromJson(Corpus()), "yes: no");
  EXPECT_EQ(js.find("status")->text(), "yes: no");
  ExpectSame(js, ys, "with status");
  // Each text also alone, as the whole document.
  json::Value corpus = Corpus();
  // Each text printed as the whole document tests the layout of top-level scalars, which the
  // nested corpus never reaches.
  for (const auto& item : corpus.find("list")->items()) {
    auto [jt, yt] = BothForms(Value::FromJson(item));
    ExpectSame(jt, yt, "document " + item.text());
  }
}

TEST(YamlReadBack, PushRecords) {
  // The field values are chosen to trip a careless writer: "yes", a URL with "?", "&" and "#", a
  // zero badge, the digit text "1", a two-line text, an empty text, the text "null", a hex-shaped
  // text, a date-shaped device ID and an all-digit message ID.
  pushservicev1::MessageResponseModel m;
  m.Message = pushservicev1::Message{.Alert = "yes", .URL = "http://x/?a=1&b=2#frag"};
  m.Settings = pushservicev1::Settings{};
  m.Settings->Apns = pushservicev1::Apns{};
  m.Settings->Apns->Badge = 0;
  m.Settings->Apns->TitleLocArgs = std::vector<std::string>{"1", "two\nlines", ""};
  m.Settings->Apns->Payload = json::Parse(R"({"z":"null","a":{"deep":[1.0,"2"]}})").value();
  m.Settings->Gcm = pushservicev1::Gcm{};
  m.Settings->Gcm->DelayWhileIdle = false;
  m.Settings->Gcm->Lights = pushservicev1::Lights{.LedArgb = "0xFF00FF00", .LedOnMs = 300, .LedOffMs = std::nullopt};
  m.Target = pushservicev1::Target{.DeviceIds = std::vector<std::string>{"2024-01-01"}};
  m.MessageID = "12345";
  auto [j, y] = BothForms(ToValue(m));
  ExpectSame(j, y, "");
}

}  // namespace
}  // namespace pn::output
