// Reading and writing the push records: member order and omission, null,
// unknown members, type mismatches and free-form payloads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/json/parse.h"
#include "core/unmarshal.h"
#include "push/json_writer.h"
#include "push/options.h"
#include "push/readers.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::pushservicev1 {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads `text` (one JSON object) with `reader`, as the service layer does
// for a response body: through UnmarshalModel with no property name.
template <class R, class Reader>
Result<std::optional<R>> Read(std::string_view text, Reader reader) {
  // A text that is not JSON fails here with the parser's error, before any reader runs.
  auto document = json::Parse(text);
  if (!document) return Fail(document.error());
  // Left empty unless the reader fills it. RoundTrip reports an empty result as "absent".
  std::optional<R> out;
  // The status's error becomes the Result's error. Its message carries the record-type path that
  // the kErrors rows match.
  if (Status s = core::UnmarshalModelFromValue(*document, &out, reader); !s) return Fail(s.error());
  return out;
}

// Turns a read and a write into one comparable string. An error gives "error: " plus its message,
// an empty result gives "absent", and a record gives its ToJSON text. For example,
// {"url":"u","alert":"a"} read as Message comes back as {"alert":"a","url":"u"}.
template <class R, class Reader>
std::string RoundTrip(std::string_view text, Reader reader) {
  auto read = Read<R>(text, reader);
  if (!read) return "error: " + read.error().message();
  if (!*read) return "absent";
  return ToJSON(**read);
}

// One table row. `run` fixes both the record type and its reader, `in` is the text read, and `out`
// is the exact string expected back, including the error or "absent" forms.
struct RoundTripCase {
  const char* name;
  std::string (*run)(std::string_view);
  const char* in;
  const char* out;
};

// Plain wrappers, one per record type, so that each record type fits the ordinary function pointer
// held by RoundTripCase and ErrorCase.
std::string AsMessage(std::string_view t) { return RoundTrip<Message>(t, UnmarshalMessage); }
std::string AsApns(std::string_view t) { return RoundTrip<Apns>(t, UnmarshalApns); }
std::string AsGcm(std::string_view t) { return RoundTrip<Gcm>(t, UnmarshalGcm); }
std::string AsTarget(std::string_view t) { return RoundTrip<Target>(t, UnmarshalTarget); }
std::string AsBody(std::string_view t) { return RoundTrip<SendMessageBody>(t, UnmarshalSendMessageBody); }
std::string AsResponse(std::string_view t) { return RoundTrip<MessageResponseModel>(t, UnmarshalMessageResponseModel); }
std::string AsStatus(std::string_view t) { return RoundTrip<MessageIdStatus>(t, UnmarshalMessageIdStatus); }
std::string AsChromeAppExt(std::string_view t) { return RoundTrip<ChromeAppExt>(t, UnmarshalChromeAppExt); }

const RoundTripCase kRoundTrips[] = {
    {"one member", AsMessage, R"({"alert":"Hi"})", R"({"alert":"Hi"})"},
    {"declared order wins over input order", AsMessage, R"({"url":"u","alert":"a"})", R"({"alert":"a","url":"u"})"},
    {"empty text is written", AsMessage, R"({"alert":""})", R"({"alert":""})"},
    {"null is absent", AsMessage, R"({"alert":null,"url":"u"})", R"({"url":"u"})"},
    {"last duplicate wins", AsMessage, R"({"alert":"a","alert":"b"})", R"({"alert":"b"})"},
    {"html is escaped", AsMessage, R"({"alert":"a<b>&c"})", R"({"alert":"a\u003cb\u003e\u0026c"})"},
    {"false is kept", AsGcm, R"({"delayWhileIdle":false,"sync":true})", R"({"delayWhileIdle":false,"sync":true})"},
    {"zero is kept", AsGcm, R"({"timeToLive":0})", R"({"timeToLive":0})"},
    {"int64 bounds", AsApns, R"({"badge":-9223372036854775808,"apnsGroupSummaryArgCount":9223372036854775807})",
     R"({"badge":-9223372036854775808,"apnsGroupSummaryArgCount":9223372036854775807})"},
    {"unknown members ignored", AsApns, R"({"foo":{"x":[1]},"sound":"s","bar":1})", R"({"sound":"s"})"},
    {"payload object", AsApns, R"({"payload":{"b":1,"a":[true,null]}})", R"({"payload":{"b":1,"a":[true,null]}})"},
    {"payload array", AsGcm, R"({"payload":[1,"x",{}]})", R"({"payload":[1,"x",{}]})"},
    {"payload string", AsApns, R"({"payload":"p<"})", R"({"payload":"p\u003c"})"},
    {"payload number text kept", AsGcm, R"({"payload":1.50e3})", R"({"payload":1.50e3})"},
    {"payload boolean", AsApns, R"({"payload":false})", R"({"payload":false})"},
    {"payload null is absent", AsApns, R"({"payload":null})", R"({})"},
    {"text payload", AsChromeAppExt, R"({"payload":"{\"k\":1}"})", R"({"payload":"{\"k\":1}"})"},
    {"empty list left out", AsTarget, R"({"deviceIds":[],"userIds":["u"]})", R"({"userIds":["u"]})"},
    {"lists", AsStatus, R"({"errors":["e1","e2"],"status":"FAILED"})", R"({"status":"FAILED","errors":["e1","e2"]})"},
    {"nested records", AsGcm, R"({"style":{"lines":["l"]},"lights":{"ledOnMs":300}})",
     R"({"lights":{"ledOnMs":300},"style":{"lines":["l"]}})"},
    {"empty nested record kept", AsBody, R"({"message":{},"settings":{}})", R"({"message":{},"settings":{}})"},
    {"message always written", AsBody, R"({"validate":false})", R"({"message":null,"validate":false})"},
    {"null message written as null", AsBody, R"({"message":null})", R"({"message":null})"},
    {"response id", AsResponse, R"({"messageId":"m1","message":{"alert":"Hi"},"target":{"platforms":["A"]}})",
     R"({"message":{"alert":"Hi"},"target":{"platforms":["A"]},"messageId":"m1"})"},
};

// Each row's name goes into the failure message, because all rows share this one test.
TEST(PushModel, ReadsAndWritesBack) {
  for (const auto& c : kRoundTrips) EXPECT_EQ(c.run(c.in), c.out) << c.name;
}

TEST(PushModel, NestedMembersAreReadIntoTheirRecords) {
  // Settings is read two levels deep and then compared with a record that has only
  // Gcm.Lights.LedOnMs set. The comparison fails if any other member came out present.
  auto read = Read<SendMessageBody>(R"({"message":{"alert":"Hi"},"settings":{"gcm":{"lights":{"ledOnMs":300}}}})",
                                    UnmarshalSendMessageBody);
  // Needs both a successful read and a present record. On a failed read the error message is
  // printed.
  ASSERT_TRUE(read && *read) << (read ? "" : read.error().message());
  const SendMessageBody& body = **read;
  EXPECT_EQ(body.Message->Alert, "Hi");
  EXPECT_FALSE(body.Message->URL);
  ASSERT_TRUE(body.Settings);
  EXPECT_EQ(*body.Settings, (Settings{.Gcm = Gcm{.Lights = Lights{.LedOnMs = 300}}}));
  // Validate and Target were not in the text, so they stay absent rather than taking a default.
  EXPECT_FALSE(body.Validate);
  EXPECT_FALSE(body.Target);
}

// Writing drops an empty list, but reading keeps [] as a present, empty list, distinct from a list
// that was never sent.
TEST(PushModel, EmptyListIsReadAsPresent) {
  auto read = Read<Target>(R"({"deviceIds":[]})", UnmarshalTarget);
  ASSERT_TRUE(read && *read);
  ASSERT_TRUE((*read)->DeviceIds);
  EXPECT_TRUE((*read)->DeviceIds->empty());
  EXPECT_FALSE((*read)->UserIds);
}

TEST(PushModel, NullMapYieldsRecordWithEveryFieldAbsent) {
  std::optional<Settings> out;
  // A default-constructed RawMap given straight to the reader still succeeds and yields a record,
  // with every member absent.
  ASSERT_TRUE(UnmarshalSettings(core::RawMap(), &out));
  EXPECT_EQ(out, Settings{});
}

// `starts_with` is the whole expected prefix, including the "error: " that RoundTrip adds. The
// reader's own cause follows it and is not matched.
struct ErrorCase {
  const char* name;
  std::string (*run)(std::string_view);
  const char* in;
  const char* starts_with;
};

// Each prefix names the outer record type, then one "property 'x' as pushservicev1.Type" step per
// nested record, and ends at the failing property. When two members fail, the one declared first
// is reported: "alert" wins although "url" comes first in the text.
const ErrorCase kErrors[] = {
    {"text for integer", AsApns, R"({"badge":"3"})",
     "error: error unmarshalling pushservicev1.Apns: error unmarshalling property 'badge': "},
    {"fraction for integer", AsApns, R"({"badge":3.5})",
     "error: error unmarshalling pushservicev1.Apns: "
     "error unmarshalling property 'badge': "},
    {"exponent for integer", AsGcm, R"({"timeToLive":1e2})",
     "error: error unmarshalling pushservicev1.Gcm: error unmarshalling property 'timeToLive': "},
    {"integer out of range", AsGcm, R"({"timeToLive":9223372036854775808})",
     "error: error unmarshalling pushservicev1.Gcm: error unmarshalling property 'timeToLive': "},
    {"number for text", AsMessage, R"({"alert":1})",
     "error: error unmarshalling pushservicev1.Message: error unmarshalling property 'alert': "},
    {"text for boolean", AsGcm, R"({"sync":"true"})",
     "error: error unmarshalling pushservicev1.Gcm: error unmarshalling property 'sync': "},
    {"number in list", AsTarget, R"({"tagNames":["a",1]})",
     "error: error unmarshalling pushservicev1.Target: error unmarshalling property 'tagNames': "},
    {"text for list", AsTarget, R"({"userIds":"u"})",
     "error: error unmarshalling pushservicev1.Target: error unmarshalling property 'userIds': "},
    {"object for text payload", AsChromeAppExt, R"({"payload":{}})",
     "error: error unmarshalling pushservicev1.ChromeAppExt: error unmarshalling property 'payload': "},
    {"array for record", AsBody, R"({"target":["d"]})",
     "error: error unmarshalling pushservicev1.SendMessageBody: "
     "error unmarshalling property 'target' as pushservicev1.Target: "},
    {"first fault in field order", AsMessage, R"({"url":1,"alert":2})",
     "error: error unmarshalling pushservicev1.Message: error unmarshalling property 'alert': "},
    {"three levels down", AsBody, R"({"message":{},"settings":{"apns":{"badge":"3"}}})",
     "error: error unmarshalling pushservicev1.SendMessageBody: "
     "error unmarshalling property 'settings' as pushservicev1.Settings: "
     "error unmarshalling property 'apns' as pushservicev1.Apns: error unmarshalling property 'badge': "},
    {"deep in gcm", AsResponse, R"({"settings":{"gcm":{"style":{"lines":[null]}}}})",
     "error: error unmarshalling pushservicev1.MessageResponseModel: "
     "error unmarshalling property 'settings' as pushservicev1.Settings: "
     "error unmarshalling property 'gcm' as pushservicev1.Gcm: "
     "error unmarshalling property 'style' as pushservicev1.Style: error unmarshalling property 'lines': "},
};

TEST(PushModel, TypeMismatchesFailWithTheMemberPath) {
  for (const auto& c : kErrors) {
    // The row's name is streamed on failure so a failing row can be told apart.
    std::string got = c.run(c.in);
    EXPECT_THAT(got, StartsWith(c.starts_with)) << c.name;
    // The cause is the reader's own description, never empty.
    EXPECT_GT(got.size(), std::string_view(c.starts_with).size()) << c.name;
  }
}

TEST(PushModel, FailedReadLeavesTheTargetUntouched) {
  auto document = json::Parse(R"({"alert":"new","url":5})");
  ASSERT_TRUE(document);
  // Checked so that the test stops if the parsed value cannot be viewed as a map.
  auto map = core::RawMap::Of(*document);
  ASSERT_TRUE(map);
  // Prefilled so that a partial write by the failing reader would show up.
  std::optional<Message> out = Message{.Alert = "old", .URL = std::nullopt};
  // "alert" alone would read fine, but the "url" mismatch fails the read, and the earlier record
  // must survive whole.
  EXPECT_FALSE(UnmarshalMessage(*map, &out));
  EXPECT_EQ(out->Alert, "old");
}

TEST(PushModel, BulkListDecodesElementsAndNamesTheListTypeOnFaults) {
  // Mirrors Read, but for a top-level array: it goes through RawList and UnmarshalModel with an
  // empty property name.
  auto decode = [](std::string_view text) -> Result<std::optional<std::vector<SendMessageBody>>> {
    auto document = json::Parse(text);
    if (!document) return Fail(document.error());
    auto list = core::RawList::Of(*document);
    if (!list) return Fail(list.error());
    std::optional<std::vector<SendMessageBody>> out;
    if (Status s = core::UnmarshalModel(*list, "", &out, UnmarshalSendMessageBody); !s) return Fail(s.error());
    return out;
  };
  // A null element becomes a default SendMessageBody, which writes back as {"message":null}
  // because "message" is always written.
  auto ok = decode(R"([{"message":{"alert":"a"}},null])");
  ASSERT_TRUE(ok && *ok);
  ASSERT_EQ((*ok)->size(), 2u);
  EXPECT_EQ((**ok)[0].Message->Alert, "a");
  EXPECT_EQ((**ok)[1], SendMessageBody{});
  EXPECT_EQ(ToJSON(**ok), R"([{"message":{"alert":"a"}},{"message":null}])");

  // A number where a record is expected fails. The prefix names the list type
  // "[]pushservicev1.SendMessageBody", not the element.
  auto bad = decode(R"([{"message":{}},3])");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad, FailsWith(StartsWith("error unmarshalling []pushservicev1.SendMessageBody: ")));
}

TEST(PushModel, NewSendMessageBody) {
  auto body = NewSendMessageBody(Message{.Alert = "Hi", .URL = std::nullopt});
  ASSERT_TRUE(body);
  EXPECT_EQ(ToJSON(*body), R"({"message":{"alert":"Hi"}})");

  // A missing message fails the 'required' check. The error still carries the body it built, as
  // InvalidBody, so a caller can inspect it.
  auto error = NewSendMessageBody(std::nullopt);
  ASSERT_FALSE(error);
  const auto* made = error.error().As<InvalidBody>();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->body, SendMessageBody{});
  EXPECT_THAT(
      error,
      FailsWith("required parameters failed validation:\n"
                "Key: 'SendMessageBody.Message' Error:Field validation for 'Message' failed on the 'required' tag"));
  EXPECT_EQ(ToJSON(made->body), R"({"message":null})");
}

TEST(PushModel, JSONValueFormMatchesTheWrittenText) {
  SendMessageBody body;
  // The number text "1.0" is kept as written, not normalised, and a badge of 0 is kept.
  body.Settings = Settings{.Apns = Apns{.Badge = 0, .Payload = json::Value::NumberText("1.0")}};
  body.Target = Target{.DeviceIds = StringList{}, .UserIds = StringList{"u"}};
  body.Validate = false;
  // Both forms must agree. The expected text shows declared order (message, settings, validate,
  // target) with the empty DeviceIds dropped.
  EXPECT_EQ(json::Write(ToJSONValue(body)), ToJSON(body));
  EXPECT_EQ(
      ToJSON(body),
      R"({"message":null,"settings":{"apns":{"badge":0,"payload":1.0}},"validate":false,"target":{"userIds":["u"]}})");
}

}  // namespace
}  // namespace pn::pushservicev1
