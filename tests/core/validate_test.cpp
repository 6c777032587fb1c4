/*
 * Tests the request validation helpers. ValidateStruct reports each required field that is absent,
 * one line per field in the order the model lists them. ValidateNotNil refuses null references of
 * several kinds and passes any value type. IsJSONMimeType and IsJSONPatchMimeType classify
 * content-type strings.
 */
#include "core/validate.h"

#include <gtest/gtest.h>

#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::core {
namespace {

// The error keys use the part of kTypeName after the dot ('SendOptions.ApplicationID'), and the
// field names come from the strings passed to the visitor.
struct Opts {
  static constexpr std::string_view kTypeName = "testv1.SendOptions";
  std::optional<std::string> ApplicationID;
  std::optional<int> Message;
  std::optional<std::vector<int>> Body;
  std::optional<std::string> Optional;
  // Visits only the required fields, in the order their errors must appear; Optional is never
  // visited, so it is never checked.
  template <class F>
  void ForEachRequired(F&& field) const {
    field("ApplicationID", ApplicationID);
    field("Message", Message);
    field("Body", Body);
  }
};

TEST(ValidateStruct, ReportsMissingFieldsInOrder) {
  Opts missing;
  missing.Message = 1;
  auto s = ValidateStruct(missing, "sendOptions");
  ASSERT_FALSE(s);
  EXPECT_THAT(
      s,
      FailsWith(
          "sendOptions failed validation:\n"
          "Key: 'SendOptions.ApplicationID' Error:Field validation for 'ApplicationID' failed on the 'required' tag\n"
          "Key: 'SendOptions.Body' Error:Field validation for 'Body' failed on the 'required' tag"));

  Opts empty_but_present;  // present empty strings and lists count as present
  empty_but_present.ApplicationID = "";
  empty_but_present.Message = 0;
  empty_but_present.Body = std::vector<int>{};
  EXPECT_TRUE(ValidateStruct(empty_but_present, "x"));
  // A null pointer and an empty optional both pass, since there is no object whose fields could be
  // missing.
  EXPECT_TRUE(ValidateStruct(static_cast<const Opts*>(nullptr), "x"));
  EXPECT_TRUE(ValidateStruct(std::optional<Opts>(), "x"));
}

TEST(ValidateNotNil, NilReferencesOnly) {
  int value = 0;
  std::function<void()> none;
  EXPECT_THAT(ValidateNotNil(static_cast<int*>(nullptr), "opts cannot be nil"), FailsWith("opts cannot be nil"));
  EXPECT_FALSE(ValidateNotNil(std::optional<int>(), "m"));
  EXPECT_FALSE(ValidateNotNil(std::shared_ptr<int>(), "m"));
  EXPECT_FALSE(ValidateNotNil(none, "m"));
  // A bare nullptr counts as nil, like the typed null pointer, empty optional, empty shared_ptr
  // and empty std::function above.
  EXPECT_FALSE(ValidateNotNil(nullptr, "m"));
  EXPECT_TRUE(ValidateNotNil(&value, "m"));
  EXPECT_TRUE(ValidateNotNil(value, "m"));  // value types are never nil
  EXPECT_TRUE(ValidateNotNil(std::string(), "m"));
}

TEST(MimeTypes, JsonAndJsonPatch) {
  struct Case {
    const char* type;
    bool json;
    bool patch;
  };
  // Matching ignores letter case and anything after ';', and a +json suffix such as merge-patch
  // counts as JSON. json-patch+json counts only as a patch type, and a leading space or a longer
  // subtype fails both.
  const Case cases[] = {
      {"application/json", true, false},
      {"Application/JSON; charset=utf-8", true, false},
      {"application/merge-patch+json", true, false},
      {"application/json-patch+json", false, true},
      {"APPLICATION/JSON-PATCH+JSON;x", false, true},
      {"application/jsonx", false, false},
      {"text/json", false, false},
      {" application/json", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsJSONMimeType(c.type), c.json) << c.type;
    EXPECT_EQ(IsJSONPatchMimeType(c.type), c.patch) << c.type;
  }
}

}  // namespace
}  // namespace pn::core
