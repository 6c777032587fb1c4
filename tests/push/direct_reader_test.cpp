// The one-pass decoder must agree with the document path (parse, then the
// record's reader through UnmarshalModel) on every input: same records, same
// error texts.
#include "push/direct_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json/parse.h"
#include "core/unmarshal.h"
#include "push/json_writer.h"
#include "push/readers.h"

namespace pn::pushservicev1 {
namespace {

// What a result looks like for comparison: the written records or the error.
template <class T>
std::string Show(const Result<std::optional<T>>& r) {
  // Folds a result into one string: the error message, "absent" for a null document, or the record
  // written back as JSON. Two results compare equal only if both the records and the error texts
  // agree.
  if (!r) return "error: " + r.error().message();
  if (!*r) return "absent";
  return ToJSON(**r);
}

// The reference path parses the whole text first, then unmarshals the document. Either a parse
// error or an unmarshal error becomes the result.
Result<std::optional<SendMessageBody>> ByDocument(std::string_view text) {
  PN_TRY(json::Value document, json::Parse(text));
  std::optional<SendMessageBody> out;
  PN_CHECK(core::UnmarshalModelFromValue(document, &out, UnmarshalSendMessageBody));
  return out;
}

Result<std::optional<std::vector<SendMessageBody>>> ListByDocument(std::string_view text) {
  PN_TRY(json::Value document, json::Parse(text));
  auto list = core::RawList::Of(document);
  // A document that is not a list fails here. The error is wrapped with the list's type name so
  // its text can match the one-pass decoder's.
  if (!list) return Fail(core::unmarshal_detail::Wrap("", "[]pushservicev1.SendMessageBody", list.error()));
  std::optional<std::vector<SendMessageBody>> out;
  PN_CHECK(core::UnmarshalModel(*list, "", &out, UnmarshalSendMessageBody));
  return out;
}

// The bodies cover repeated members where the later one wins or fails, an escaped key, a lone
// surrogate, numbers of the wrong kind or out of range, and malformed or trailing input. The "ctl"
// entry is split into three literals so that a raw 0x01 byte sits inside the string.
const char* const kBodies[] = {
    R"({"message":{"alert":"Hi"}})",
    R"(  {"message" : {"alert" : "Hi"} }  )",
    R"(null)",
    R"({})",
    R"({"message":{"alert":"tab\t quote\" \u00e9 \ud83d\ude00 lone \ud800 end"}})",
    R"({"mess\u0061ge":{"alert":"escaped key"}})",
    R"({"message":{"alert":"a"},"message":{"url":"u"}})",
    R"({"message":{"alert":1},"message":{"alert":"fixed by the later member"}})",
    R"({"message":{"alert":"a"},"message":null})",
    R"({"validate":true,"validate":"later one is wrong"})",
    R"({"unknown":{"deep":[1,{"x":[null,true,"s"]}],"n":-1.5e-3},"validate":false})",
    R"({"settings":{"apns":{"badge":3,"payload":{"k":[1,2.50,"x"]}},"gcm":{"payload":"s","lights":{}}}})",
    R"({"settings":{"apns":{"badge":"3"}}})",
    R"({"settings":{"apns":{"badge":3.5}}})",
    R"({"settings":{"apns":{"badge":-0}}})",
    R"({"settings":{"gcm":{"timeToLive":9223372036854775808}}})",
    R"({"settings":{"chromeWeb":{"payload":{}}}})",
    R"({"target":{"deviceIds":["a",null]}})",
    R"({"target":{"deviceIds":[]}})",
    R"({"target":[]})",
    R"({"message":"text"})",
    R"({"message":{"alert":"Hi"}} trailing)",
    R"({"message":{"alert":"Hi"},})",
    R"({"message":{"alert":"unterminated})",
    R"({"message":{"alert":"ctl)"
    "\x01"
    R"("}})",
    R"({"message":{"alert":"bad byte \xff kept"}})",
    R"([])",
    R"(3)",
    R"()",
    R"({"message":{"alert":nul}})",
    R"({"validate":tru})",
};

TEST(DirectReader, AgreesWithTheDocumentPathOnSingleRecords) {
  for (std::string_view text : kBodies)
    EXPECT_EQ(Show(DecodeModel<SendMessageBody>(text)), Show(ByDocument(text))) << text;
}

TEST(DirectReader, AgreesWithTheDocumentPathOnLists) {
  // The lists hold null, a wrong element type, a bad field deep in an element, a comma after the
  // list, and documents that are not lists.
  const char* const lists[] = {
      R"([])",
      R"( [ ] )",
      R"([{"message":{"alert":"a"}},null,{}])",
      R"([{"message":{"alert":"a"}},3])",
      R"([{"message":{"alert":"a"}},{"settings":{"gcm":{"sync":1}}}])",
      R"([{"message":{"alert":"a"}}],)",
      R"({"message":{}})",
      R"(null)",
      R"("text")",
  };
  for (std::string_view text : lists)
    EXPECT_EQ(Show(DecodeModelList<SendMessageBody>(text)), Show(ListByDocument(text))) << text;
}

TEST(DirectReader, DeepPayloadsAgree) {
  // Nested empty arrays at three depths in a free-form payload: whatever depth limit either path
  // has, both must meet it with the same result.
  for (int depth : {150, 400, 1200}) {
    std::string payload = std::string(depth, '[') + std::string(depth, ']');
    std::string text = R"({"settings":{"apns":{"payload":)" + payload + "}}}";
    EXPECT_EQ(Show(DecodeModel<SendMessageBody>(text)), Show(ByDocument(text))) << depth;
  }
}

TEST(DirectReader, ReadsWhatTheWriterWrote) {
  SendMessageBody body;
  body.Message = Message{.Alert = "<&>", .URL = ""};
  // The payload is number text "1e2", so the round trip must keep the number as written. The empty
  // URL must survive as present.
  body.Settings = Settings{.Gcm = Gcm{.DelayWhileIdle = false, .Payload = json::Value::NumberText("1e2")}};
  body.Target = Target{.TagNames = StringList{"t"}};
  auto back = DecodeModel<SendMessageBody>(ToJSON(body));
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(**back, body);
}

// Answers one at a time, from the first JSON value: what follows it is
// ignored; a list the one-pass reader gives up on part-way starts again
// from the document path, so no element is seen twice.
TEST(DirectReader, EachElementOfTheFirstList) {
  struct Case {
    std::string text;
    std::vector<std::string> ids;
    bool restarted;
  };
  const Case cases[] = {
      {R"([{"messageId":"a"},null,{"messageId":"b"}] [{"messageId":"c"}])", {"a", "", "b"}, false},
      {R"( [ ] trailing)", {}, false},
      {R"([{"messageId":"a"},{"messageId":"b","validate":1e0}])", {}, true},  // the document path's error
  };
  // The first case stops after the first list and gives "" for the null element. The third meets
  // "validate":1e0, where the one-pass reader gives up part-way.
  for (const auto& c : cases) {
    std::vector<std::string> ids;
    bool restarted = false;
    auto count = DecodeEachInFirstList<MessageResponseModel>(
        c.text, [&](MessageResponseModel&& m) { ids.push_back(m.MessageID.value_or("")); },
        [&] {
          // The document path delivers the list again from its first element, so the IDs already
          // collected are discarded.
          restarted = true;
          ids.clear();
        });
    EXPECT_EQ(restarted, c.restarted) << c.text;
    if (c.restarted) {
      EXPECT_FALSE(count.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(count.has_value()) << count.error().message();
    EXPECT_EQ(*count, c.ids.size());
    EXPECT_EQ(ids, c.ids) << c.text;
  }
}

// A table's answers: only the IDs are read, the same as from whole
// records; what is not a list of objects with text IDs is left to them.
TEST(DirectReader, OnlyTheIdsOfEachAnswer) {
  const std::string readable[] = {
      R"([{"messageId":"a","message":{"alert":"x"}},null,{"target":{"deviceIds":["d"]},"messageId":"b"}] [1])",
      R"( [ { "messageId" : "caf\u00e9\n" , "messageId" : null } , {} ] )",
      R"([{"messageId":"a","settings":{"gcm":{"payload":{"k":[1,{"x":"<&>"}]}}}}])",
      R"([])",
  };
  for (const std::string& text : readable) {
    std::vector<std::string> ids, whole;
    // Scanning only messageId must give the same count and the same IDs as decoding every record.
    // A repeated key followed by null, and escaped text, are included.
    auto count = EachTextMemberInFirstList(text, "messageId", [&](std::string&& id) { ids.push_back(id); });
    auto all = DecodeEachInFirstList<MessageResponseModel>(
        text, [&](MessageResponseModel&& m) { whole.push_back(m.MessageID.value_or("")); }, [] {});
    ASSERT_TRUE(count.has_value()) << text;
    ASSERT_TRUE(all.has_value()) << text;
    EXPECT_EQ(*count, *all);
    EXPECT_EQ(ids, whole) << text;
  }
  // Not a list, a numeric ID, a comma after the last element, a non-object element, an unclosed
  // list, an escaped member name: each must fail, and the callback must not have been called even
  // once.
  for (const char* text : {R"({"messageId":"a"})", R"([{"messageId":1}])", R"([{"messageId":"a"},])", R"([1])",
                           R"([{"messageId":"a"})", R"([{"m\u0065ssageId":"a"}])"}) {
    int seen = 0;
    EXPECT_FALSE(EachTextMemberInFirstList(text, "messageId", [&](std::string&&) { ++seen; })) << text;
    EXPECT_EQ(seen, 0) << text;
  }
}

}  // namespace
}  // namespace pn::pushservicev1
