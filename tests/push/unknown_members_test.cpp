// The user's input is read strictly: a member the records do not know is
// refused with its dotted path and the member most likely meant (or the
// members of that level), a member given twice and text that is not what
// was typed are refused, payloads included, while the service's answers
// keep being read leniently.
#include <gtest/gtest.h>

#include <string>

#include "push/direct_reader.h"
#include "push/json_writer.h"
#include "push/readers.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::pushservicev1 {
namespace {

// Decodes `text` as record R with unknown members refused and folds the three outcomes into one
// comparable string. A failure becomes "error: " plus its message. A success with no record, as
// for the document `null`, becomes "absent". Any other success is the record written back by
// ToJSON. This lets every table row compare one string.
template <class R>
std::string Strict(std::string_view text) {
  // The result has two layers: the outer test is success or failure, and the inner value tells
  // whether a record was present.
  auto r = DecodeModel<R>(text, Members::kRefuseUnknown);
  if (!r) return "error: " + r.error().message();
  return *r ? ToJSON(**r) : "absent";
}

// One table row: a name shown when the row fails, the Strict instantiation that picks the record
// type, the input text, and the expected string.
struct Case {
  const char* name;
  std::string (*decode)(std::string_view);
  const char* in;
  const char* want;
};

// Suggestions come from one edit: "fcm" to "gcm" is one substitution, and "aletr" to "alert" is
// one swap. With nothing near, the level's members are listed in the record's own order. Only the
// first unknown member in document order is reported. Payload contents may hold any members, but
// duplicates and bad UTF-8 are still refused there. Columns point at the fault itself: in
// {"alert":"caf\xe9"} the byte \xe9 is the 14th character, and in the lone surrogate case the
// backslash is the 11th.
const Case kCases[] = {
    {"misspelt list", Strict<Target>, R"({"deviceId":["d1"]})",
     R"(error: unknown member "deviceId" (did you mean "deviceIds"?))"},
    {"nested record", Strict<Settings>, R"({"apns":{"sound":"s","badgee":1}})",
     R"(error: unknown member "apns.badgee" (did you mean "badge"?))"},
    {"platform one edit away", Strict<Settings>, R"({"fcm":{}})",
     R"(error: unknown member "fcm" (did you mean "gcm"?))"},
    {"letter case counts", Strict<Message>, R"({"Alert":"x"})",
     R"(error: unknown member "Alert" (did you mean "alert"?))"},
    {"swapped letters are one edit", Strict<Message>, R"({"aletr":"x"})",
     R"(error: unknown member "aletr" (did you mean "alert"?))"},
    {"nothing near: the members of that level", Strict<Message>, R"({"alert":"x","color":"red"})",
     R"(error: unknown member "color" (valid members: alert, url))"},
    {"nothing near, nested", Strict<Settings>, R"({"android":{}})",
     R"(error: unknown member "android" (valid members: apns, gcm, firefoxWeb, chromeWeb, safariWeb, chromeAppExt))"},
    {"nearest wins", Strict<Lights>, R"({"ledOffms":1})",
     R"(error: unknown member "ledOffms" (did you mean "ledOffMs"?))"},
    {"four levels", Strict<SendMessageBody>, R"({"message":{},"settings":{"gcm":{"style":{"line":["l"]}}}})",
     R"(error: unknown member "settings.gcm.style.line" (did you mean "lines"?))"},
    {"first in document order", Strict<Message>, R"({"urll":"u","alrt":"a"})",
     R"(error: unknown member "urll" (did you mean "url"?))"},
    {"payloads are free", Strict<Settings>, R"({"apns":{"payload":{"any":{"thing":1}}},"gcm":{"payload":[{"x":1}]}})",
     R"({"apns":{"payload":{"any":{"thing":1}}},"gcm":{"payload":[{"x":1}]}})"},
    {"known members read as before", Strict<SendMessageBody>,
     R"({"target":{"platforms":["A"]},"message":{"alert":"a"},"validate":true})",
     R"({"message":{"alert":"a"},"validate":true,"target":{"platforms":["A"]}})"},
    {"null document", Strict<Target>, "null", "absent"},
    {"not an object where a record goes: the reader's fault", Strict<Settings>, R"({"apns":"x"})",
     "error: error unmarshalling pushservicev1.Settings: error unmarshalling property 'apns' as pushservicev1.Apns: "
     "expected a JSON object, found a string"},
    {"syntax faults as the reader gives them", Strict<Message>, "Hi",
     "error: invalid character 'H' looking for beginning of value (line 1, column 1)"},
    {"member given twice", Strict<Message>, R"({"alert":"first","alert":"second"})",
     R"(error: member "alert" given twice)"},
    {"list given twice", Strict<Target>, R"({"deviceIds":["d1"],"deviceIds":["d2"]})",
     R"(error: member "deviceIds" given twice)"},
    {"given twice, once as null", Strict<Target>, R"({"deviceIds":["d1"],"deviceIds":null})",
     R"(error: member "deviceIds" given twice)"},
    {"given twice in a payload", Strict<Settings>, R"({"apns":{"payload":{"k":{"a":1,"a":2}}}})",
     R"(error: member "apns.payload.k.a" given twice)"},
    {"Latin-1 text", Strict<Message>, "{\"alert\":\"caf\xe9\"}",
     R"(error: invalid UTF-8 in "alert" (line 1, column 14))"},
    {"invalid UTF-8 in a payload", Strict<Settings>, "{\"gcm\":{\"payload\":[\"\xff\"]}}",
     R"(error: invalid UTF-8 in "gcm.payload[0]" (line 1, column 21))"},
    {"lone surrogate", Strict<Message>, R"({"alert":"\ud800"})",
     R"(error: unpaired surrogate \ud800 in "alert" (line 1, column 11))"},
    {"reversed surrogates", Strict<Target>, R"({"userIds":["\udc00\ud83d"]})",
     R"(error: unpaired surrogate \udc00 in "userIds[0]" (line 1, column 14))"},
    {"a pair is one character", Strict<Message>, R"({"alert":"\ud83d\ude00 caf\u00e9 日本"})",
     R"({"alert":"😀 café 日本"})"},
};

// EXPECT rather than ASSERT, so every failing row is reported, each tagged with its name, instead
// of stopping at the first.
TEST(UnknownMembers, RefusedWithPathAndSuggestion) {
  for (const auto& c : kCases) EXPECT_EQ(c.decode(c.in), c.want) << c.name;
}

// Besides the message text, the error carries a typed UnknownMember detail whose path and
// suggestion are separate fields, so callers need not parse the message.
TEST(UnknownMembers, DetailCarriesPathAndSuggestion) {
  auto r = DecodeModel<Settings>(R"({"apns":{"badgee":1}})", Members::kRefuseUnknown);
  ASSERT_FALSE(r);
  // As yields null when the error is of another kind, so the ASSERT stops the test before that
  // pointer is dereferenced.
  const auto* unknown = r.error().As<UnknownMember>();
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->path, "apns.badgee");
  EXPECT_EQ(unknown->suggestion, "badge");
}

// Elements of a top-level list are named by bracketed index, starting at zero: the second
// element's bad member is "[1].mesage".
TEST(UnknownMembers, ListElementsAreNamedByIndex) {
  auto r = DecodeModelList<SendMessageBody>(R"([{"message":{"alert":"a"}},{"mesage":{}}])", Members::kRefuseUnknown);
  ASSERT_FALSE(r);
  EXPECT_THAT(r, FailsWith(R"(unknown member "[1].mesage" (did you mean "message"?))"));
}

// The column counts from the start of the whole document, not from the element: the byte \xe9 is
// the 38th character of the list text.
TEST(UnknownMembers, TextFaultsOfListElementsAreNamedByIndex) {
  auto r = DecodeModelList<SendMessageBody>("[{\"message\":{}},{\"message\":{\"alert\":\"\xe9\"}}]",
                                            Members::kRefuseUnknown);
  EXPECT_THAT(r, FailsWith(R"(invalid UTF-8 in "[1].message.alert" (line 1, column 38))"));
}

// The same texts that strict mode refuses (a duplicate, Latin-1, a lone surrogate, a nested
// duplicate) decode under the default mode. So strictness comes from the Members argument and not
// from the record type.
TEST(UnknownMembers, AnswersOfTheServiceStayLenient) {
  // What the user's input may not hold, an answer may: read as before.
  const char* const kAnswers[] = {
      R"({"messageId":"m","messageId":"n"})",
      "{\"messageId\":\"caf\xe9\"}",
      R"({"messageId":"\ud800","message":{"alert":"a","alert":"b"}})",
  };
  for (const char* a : kAnswers) {
    auto decoded = DecodeModel<MessageResponseModel>(a);
    // Both layers must hold: decoding succeeded and a record came back.
    EXPECT_TRUE(decoded && *decoded) << a;
    EXPECT_FALSE(DecodeModel<MessageResponseModel>(a, Members::kRefuseUnknown)) << a;
  }
  // With a duplicated member the last value wins, so messageId is "n". A message that was never
  // given is written as null.
  EXPECT_EQ(ToJSON(**DecodeModel<MessageResponseModel>(kAnswers[0])), R"({"message":null,"messageId":"n"})");

  // "addedLater" (nested) and "trace" (top level) are unknown to the record. The lenient read
  // drops both without error, and neither reappears when the record is written back.
  const char* answer = R"({"messageId":"m","message":{"alert":"a","addedLater":1},"trace":{"id":"t"}})";
  auto lenient = DecodeModel<MessageResponseModel>(answer);
  // The error message is fetched only when decoding failed; on success the stream gets an empty
  // string.
  ASSERT_TRUE(lenient && *lenient) << (lenient ? "" : lenient.error().message());
  EXPECT_EQ(ToJSON(**lenient), R"({"message":{"alert":"a"},"messageId":"m"})");
  EXPECT_FALSE(DecodeModel<MessageResponseModel>(answer, Members::kRefuseUnknown));
}

}  // namespace
}  // namespace pn::pushservicev1
