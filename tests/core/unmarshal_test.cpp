/*
 * Tests the JSON-to-model decoding helpers. UnmarshalPrimitive reads one scalar, string list or
 * raw JSON member from a RawMap. UnmarshalModel decodes nested records, lists, maps and abstract
 * slots through a per-type callback from testmodels. Documents are parsed, wrapped with RawMap::Of
 * or RawList::Of, and passed with a property name, or an empty one for a whole document or list.
 * The tests pin down how absent, null and empty input is treated, and that a failed read leaves
 * its target unchanged or partly filled. They also fix the exact error text, which adds one 'error
 * unmarshalling …' prefix per level.
 */
#include "core/unmarshal.h"

#include <gtest/gtest.h>

#include "base/json/parse.h"
#include "models.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::core {
namespace {

using testmodels::Inner;
using testmodels::Outer;

// Records a parse failure as a non-fatal test failure and returns a default json::Value, so the
// test still reaches its own checks.
json::Value Doc(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// PN_CHECK returns the error early, so a Result holding a value means success; that value is an
// empty optional when the document was null.
Result<std::optional<Outer>> DecodeOuter(std::string_view text) {
  json::Value doc = Doc(text);
  std::optional<Outer> out;
  PN_CHECK(UnmarshalModelFromValue(doc, &out, testmodels::UnmarshalOuter));
  return out;
}

TEST(UnmarshalPrimitive, ReadsEachScalarKind) {
  // 'big' holds the largest signed 64-bit value, so it checks the top of the integer range; the
  // mismatch test refuses the next value up.
  json::Value doc = Doc(R"({"s":"x","i":-42,"b":false,"l":["a",""],"j":{"k":[1,2.50]},"big":9223372036854775807})");
  auto raw = *RawMap::Of(doc);
  std::optional<std::string> s;
  std::optional<std::int64_t> i, big;
  std::optional<bool> b;
  std::optional<std::vector<std::string>> l;
  std::optional<json::Value> j;
  ASSERT_TRUE(UnmarshalPrimitive(raw, "s", &s));
  ASSERT_TRUE(UnmarshalPrimitive(raw, "i", &i));
  ASSERT_TRUE(UnmarshalPrimitive(raw, "big", &big));
  ASSERT_TRUE(UnmarshalPrimitive(raw, "b", &b));
  ASSERT_TRUE(UnmarshalPrimitive(raw, "l", &l));
  ASSERT_TRUE(UnmarshalPrimitive(raw, "j", &j));
  EXPECT_EQ(s, "x");
  EXPECT_EQ(i, -42);
  EXPECT_EQ(big, INT64_MAX);
  EXPECT_EQ(b, false);  // present and false, not absent
  EXPECT_EQ(l, (std::vector<std::string>{"a", ""}));
  ASSERT_TRUE(j);
  // Raw JSON members keep the source text of numbers, so 2.50 is not shortened to 2.5.
  EXPECT_EQ(j->find("k")->items()[1].text(), "2.50");  // exact number text kept
}

TEST(UnmarshalPrimitive, AbsentKeepsNullClears) {
  json::Value doc = Doc(R"({"n":null})");
  auto raw = *RawMap::Of(doc);
  // Both targets start filled so the test can tell a missing key, which leaves the target alone,
  // from an explicit null, which resets it.
  std::optional<std::string> absent = "keep", nulled = "drop";
  ASSERT_TRUE(UnmarshalPrimitive(raw, "missing", &absent));
  ASSERT_TRUE(UnmarshalPrimitive(raw, "n", &nulled));
  EXPECT_EQ(absent, "keep");
  EXPECT_FALSE(nulled);
  // A null map reads like one without members.
  ASSERT_TRUE(UnmarshalPrimitive(RawMap(), "n", &absent));
  EXPECT_EQ(absent, "keep");
}

TEST(UnmarshalPrimitive, RefusesMismatchesAndEmptyName) {
  struct Case {
    const char* json;
    const char* want;
  };
  // Every case starts from a target of 7, so the check after the read shows a failure does not
  // overwrite it. Strings of digits, fractions, exponent forms and booleans are all refused.
  // 9223372036854775808 is one past the 64-bit maximum and gets its own message.
  const Case cases[] = {
      {R"({"i":"3"})", "error unmarshalling property 'i': expected an integer, found a string"},
      {R"({"i":3.5})", "error unmarshalling property 'i': expected an integer, found the number 3.5"},
      {R"({"i":3e2})", "error unmarshalling property 'i': expected an integer, found the number 3e2"},
      {R"({"i":9223372036854775808})",
       "error unmarshalling property 'i': the number 9223372036854775808 does not fit a 64-bit integer"},
      {R"({"i":true})", "error unmarshalling property 'i': expected an integer, found the boolean true"},
  };
  for (const Case& c : cases) {
    json::Value doc = Doc(c.json);
    std::optional<std::int64_t> i = 7;
    auto s = UnmarshalPrimitive(*RawMap::Of(doc), "i", &i);
    ASSERT_FALSE(s) << c.json;
    EXPECT_THAT(s, FailsWith(c.want));
    EXPECT_EQ(i, 7) << "a failed read leaves the field";
  }
  json::Value doc = Doc(R"({"l":["a",1],"s":1,"b":"true"})");
  auto raw = *RawMap::Of(doc);
  std::optional<std::vector<std::string>> l;
  std::optional<std::string> str;
  std::optional<bool> b;
  // List errors name the failing element by index; here index 1 holds a number where strings are
  // expected.
  EXPECT_THAT(UnmarshalPrimitive(raw, "l", &l),
              FailsWith("error unmarshalling property 'l': expected a string at index 1, found the number 1"));
  EXPECT_THAT(UnmarshalPrimitive(raw, "s", &str),
              FailsWith("error unmarshalling property 's': expected a string, found the number 1"));
  EXPECT_THAT(UnmarshalPrimitive(raw, "b", &b),
              FailsWith("error unmarshalling property 'b': expected true or false, found a string"));
  // An empty name gets a message that names the parameter rather than a property.
  EXPECT_THAT(UnmarshalPrimitive(raw, "", &str), FailsWith("the 'propertyName' parameter is required"));
}

TEST(UnmarshalModel, NullAndEmptyInEveryShape) {
  // One document covers each container shape: an empty object, an empty list, a null map entry,
  // and map-of-lists entries that are null or hold a null.
  auto out = DecodeOuter(R"({"settings":{},"items":[],"byName":{"a":null},"groups":{"g":null,"h":[null]}})");
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_TRUE(*out);
  const Outer& o = **out;
  ASSERT_TRUE(o.Settings);  // {} gives a present record with every field absent
  EXPECT_FALSE(o.Settings->Apns);
  EXPECT_FALSE(o.Settings->Tags);
  ASSERT_TRUE(o.Items);  // [] gives a present empty list
  EXPECT_TRUE(o.Items->empty());
  ASSERT_TRUE(o.ByName);  // a null entry in a map of models is an empty model
  ASSERT_EQ(o.ByName->count("a"), 1u);
  EXPECT_FALSE(o.ByName->at("a").Badge);
  ASSERT_TRUE(o.Groups);  // a null entry in a map of lists is skipped
  EXPECT_EQ(o.Groups->count("g"), 0u);
  ASSERT_EQ(o.Groups->at("h").size(), 1u);  // a null list element is an empty model
  EXPECT_FALSE(o.Groups->at("h")[0].Sound);

  // Null as the member's own value makes each container absent, unlike null inside a container.
  auto nulls = DecodeOuter(R"({"settings":null,"items":null,"byName":null,"groups":null})");
  ASSERT_TRUE(nulls && *nulls);
  EXPECT_FALSE((*nulls)->Settings);
  EXPECT_FALSE((*nulls)->Items);
  EXPECT_FALSE((*nulls)->ByName);
  EXPECT_FALSE((*nulls)->Groups);

  auto whole = DecodeOuter("null");  // a null document is an absent model
  ASSERT_TRUE(whole);
  EXPECT_FALSE(*whole);
}

TEST(UnmarshalModel, NullMemberResetsSingleButKeepsListsAndMaps) {
  json::Value doc = Doc(R"({"one":null,"many":null,"map":null})");
  auto raw = *RawMap::Of(doc);
  // The targets are prefilled so the checks below can show that null empties only the single
  // model: the list keeps its 2 elements and the map its 1 entry.
  std::optional<Inner> one{std::in_place};
  one->Badge = 1;
  std::optional<std::vector<Inner>> many = std::vector<Inner>(2);
  std::optional<std::map<std::string, Inner>> map = std::map<std::string, Inner>{{"k", {}}};
  ASSERT_TRUE(UnmarshalModel(raw, "one", &one, testmodels::UnmarshalInner));
  ASSERT_TRUE(UnmarshalModel(raw, "many", &many, testmodels::UnmarshalInner));
  ASSERT_TRUE(UnmarshalModel(raw, "map", &map, testmodels::UnmarshalInner));
  EXPECT_FALSE(one);
  EXPECT_EQ(many->size(), 2u);
  EXPECT_EQ(map->size(), 1u);
}

TEST(UnmarshalModel, ErrorsCarryTheWholePath) {
  struct Case {
    const char* json;
    const char* want;
  };
  // Each expected text is the path below the document. Every level that names a model adds 'as
  // <type>', with lists and maps written as []T, map[string]T and map[string][]T. An element
  // inside a map of lists adds an unnamed []T level instead of a property.
  const Case cases[] = {
      {R"({"settings":{"apns":{"badge":"3"}}})",
       "error unmarshalling property 'settings' as testv1.Mid: error unmarshalling property 'apns' as testv1.Inner: "
       "error unmarshalling property 'badge': expected an integer, found a string"},
      {R"({"settings":{"apns":[]}})",
       "error unmarshalling property 'settings' as testv1.Mid: error unmarshalling property 'apns' as testv1.Inner: "
       "expected a JSON object, found an array"},
      {R"({"settings":"x"})",
       "error unmarshalling property 'settings' as testv1.Mid: expected a JSON object, found a string"},
      {R"({"items":[{},7]})",
       "error unmarshalling property 'items' as []testv1.Inner: expected a JSON object, found the number 7"},
      {R"({"items":{}})",
       "error unmarshalling property 'items' as []testv1.Inner: expected a JSON array, found an object"},
      {R"({"byName":{"a":{"badge":1.5}}})",
       "error unmarshalling property 'byName' as map[string]testv1.Inner: error unmarshalling property 'badge': "
       "expected an integer, found the number 1.5"},
      {R"({"groups":{"g":{}}})",
       "error unmarshalling property 'groups' as map[string][]testv1.Inner: expected a JSON array, found an object"},
      {R"({"groups":{"g":["s"]}})",
       "error unmarshalling property 'groups' as map[string][]testv1.Inner: error unmarshalling []testv1.Inner: "
       "expected a JSON object, found a string"},
      {R"([1])", "error unmarshalling testv1.Outer: expected a JSON object, found an array"},
  };
  // The last case, a top-level array, already spells out the document prefix in its expected text,
  // so the loop adds the prefix only to cases starting with '{'.
  for (const Case& c : cases) {
    auto out = DecodeOuter(c.json);
    ASSERT_FALSE(out) << c.json;
    // The document itself was passed without a property name.
    EXPECT_THAT(out, FailsWith(std::string(c.json[0] == '[' ? "" : "error unmarshalling testv1.Outer: ") + c.want));
  }
}

TEST(UnmarshalModel, UnknownMembersAreIgnoredAtEveryLevel) {
  // Unknown members at the top ('x'), in a nested record ('y'), one level further ('foo') and in a
  // list element ('z') are all skipped without error.
  auto out = DecodeOuter(R"({"x":1,"settings":{"y":[],"apns":{"foo":{},"badge":2}},"items":[{"z":null}]})");
  ASSERT_TRUE(out && *out) << out.error().message();
  EXPECT_EQ((*out)->Settings->Apns->Badge, 2);
  EXPECT_EQ((*out)->Items->size(), 1u);
}

TEST(UnmarshalModel, ListInputShapes) {
  json::Value doc = Doc(R"([{"badge":1},null,{"badge":"x"},{"badge":4}])");
  RawList list = *RawList::Of(doc);
  std::optional<std::vector<Inner>> out;
  // A raw list is decoded with an empty name and its elements in order. Failing at index 2 leaves
  // indices 0 and 1 in the target (the second an empty model made from null) and never reaches
  // index 3.
  auto s = UnmarshalModel(list, "", &out, testmodels::UnmarshalInner);
  ASSERT_FALSE(s);
  EXPECT_THAT(
      s, FailsWith(
             "error unmarshalling []testv1.Inner: error unmarshalling property 'badge': expected an integer, found a "
             "string"));
  ASSERT_TRUE(out);  // elements decoded before the failure stay
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0].Badge, 1);
  EXPECT_FALSE((*out)[1].Badge);

  // A list target needs a raw list without a name and a raw member map with one.
  json::Value obj = Doc(R"({})");
  RawMap map = *RawMap::Of(obj);
  // A plain vector has no absent state, unlike the optional targets; the successful decode at the
  // end reuses it.
  std::vector<Inner> plain;
  EXPECT_THAT(
      UnmarshalModel(map, "", &plain, testmodels::UnmarshalInner),
      FailsWith("error unmarshalling []testv1.Inner: expected 'rawInput' to be a raw list (JSON array) but was a raw "
                "member map (JSON object)"));
  EXPECT_THAT(
      UnmarshalModel(list, "p", &plain, testmodels::UnmarshalInner),
      FailsWith("error unmarshalling property 'p' as []testv1.Inner: expected 'rawInput' to be a raw member map (JSON "
                "object) but was a raw list (JSON array)"));
  // A single-model target needs a member map even when no name is given.
  std::optional<Inner> single;
  EXPECT_THAT(
      UnmarshalModel(list, "", &single, testmodels::UnmarshalInner),
      FailsWith(
          "error unmarshalling testv1.Inner: expected 'rawInput' to be a raw member map (JSON object) but was a raw "
          "list (JSON array)"));

  json::Value good = Doc(R"([{"badge":1},{"sound":"s"}])");
  ASSERT_TRUE(UnmarshalModel(*RawList::Of(good), "", &plain, testmodels::UnmarshalInner));
  ASSERT_EQ(plain.size(), 2u);
  // The second element sets only 'sound', so it shows the fields of each element are read
  // independently.
  EXPECT_EQ(plain[1].Sound, "s");
}

TEST(UnmarshalModel, AbstractSlots) {
  // Abstract slots hold shared_ptr to the base type and UnmarshalShape builds the concrete object.
  // Even the null list element yields an object whose Kind() is 'circle'.
  json::Value doc = Doc(R"({"one":{"radius":3},"many":[{"radius":1},null]})");
  auto raw = *RawMap::Of(doc);
  std::shared_ptr<testmodels::Shape> one;
  std::optional<std::vector<std::shared_ptr<testmodels::Shape>>> many;
  ASSERT_TRUE(UnmarshalModel(raw, "one", &one, testmodels::UnmarshalShape));
  ASSERT_TRUE(UnmarshalModel(raw, "many", &many, testmodels::UnmarshalShape));
  ASSERT_TRUE(one);
  // A reference dynamic_cast throws if the object is not a Circle, which fails the test.
  EXPECT_EQ(dynamic_cast<testmodels::Circle&>(*one).Radius, 3);
  ASSERT_EQ(many->size(), 2u);
  EXPECT_EQ((*many)[1]->Kind(), "circle");
}

}  // namespace
}  // namespace pn::core
