// Campaigns in the shapes people and scripts write them, checked and sent
// end to end: whatever goes out as it stands or rewritten, the stand-in
// stores exactly the messages that decoding every entry and writing it
// back would have sent.
#include <gtest/gtest.h>

#include <sstream>

#include "base/json/parse.h"
#include "commands/message_e2e_fixture.h"
#include "push/direct_reader.h"
#include "push/json_writer.h"

namespace pn::testing::e2e {
namespace {

namespace push = ::pn::pushservicev1;

// Each entry as the decoder and the writer have it.
std::string Written(std::string_view entry) {
  auto decoded = push::DecodeModel<push::SendMessageBody>(entry, push::Members::kRefuseUnknown);
  EXPECT_TRUE(decoded.has_value()) << entry;
  return push::ToJSON(decoded && *decoded ? **decoded : push::SendMessageBody{});
}

// The messages of every bulk request the stand-in received, as written.
std::vector<std::string> Received(const Session& s) {
  std::vector<std::string> out;
  std::istringstream log(ReadFile(s.sandbox().state_dir() + "/requests.jsonl"));
  for (std::string line; std::getline(log, line);) {
    auto entry = json::Parse(line);
    if (!entry || !entry->find("path")->text().ends_with("/messages/bulk")) continue;
    auto parts = json::ParseRawArray(entry->find("body")->text());
    EXPECT_TRUE(parts.has_value());
    if (parts)
      for (std::string_view part : *parts) out.push_back(Written(part));
  }
  return out;
}

const char* const kFull =
    R"({"message":{"alert":"Alert 7 \u003cb\u003e\u0026","url":"https://ex.com/7"},"settings":{"apns":{"badge":7,)"
    R"("interactiveCategory":"ic","payload":{"a":[1,2.5,{"b":null}],"s":"x"},"titleLocArgs":["a","b"],)"
    R"("apnsGroupSummaryArgCount":3},"gcm":{"delayWhileIdle":false,"sync":true,"payload":{"k":"v"},"timeToLive":3600,)"
    R"("lights":{"ledArgb":"RED","ledOnMs":300},"style":{"type":"inbox","lines":["l1"]}},)"
    R"("firefoxWeb":{"title":"f","timeToLive":10},"safariWeb":{"urlArgs":["u"],"action":"View"},)"
    R"("chromeAppExt":{"delayWhileIdle":true,"timeToLive":5}},"validate":false,)"
    R"("target":{"deviceIds":["d7"],"platforms":["A","G"]}})";

struct Shape {
  const char* name;
  std::vector<std::string> entries;
  bool list;          // a JSON list; else JSON Lines
  std::string blank;  // between a list's entries, after the comma
};

std::vector<Shape> Shapes() {
  return {
      {"writer's form", {kFull, R"({"message":{"alert":"jl 000001"}})"}, false, ""},
      {"payloads, members last to first",
       {R"({"target":{"tagNames":["t<1>"]},"settings":{"gcm":{"payload":{"order":{"note":"<b>Thanks & welcome</b>",)"
        R"("items":[{"qty":2,"price":19.90,"tags":["x<y","a&b"]},{"price":5E2,"tags":[]}],"ratio":1.5e-3,)"
        R"("total":-0.50,"flags":[true,false,null],"m":[[1,2],[3,[4,5]],[]]}},"timeToLive":-9223372036854775808},)"
        R"("apns":{"payload":[1,"<&>"],"badge":0}},"message":{"url":"https://s/o?id=1&src=push","alert":"a > b"}})"},
       false,
       ""},
      {"Python's json.dumps",
       {R"({"target": {"deviceIds": ["d000001"]}, "message": {"url": "https://shop.example/o?id=000001&src=push", )"
        R"("alert": "Commande 000001 exp\u00e9di\u00e9e \u2014 \u8a02\u55ae \ud83d\udce6"}})",
        "{\"message\": {\"url\": \"https://s/o?a=1&b=2\", \"alert\": \"caf\xc3\xa9 \xe8\xa8\x82\xe5\x96\xae "
        "\xf0\x9f\x93\xa6 \\u00e9 \\/ \\\"q\\\"\"}, \"validate\": true}"},
       false,
       ""},
      {"a pretty-printed list",
       {"{\n    \"message\": {\n      \"alert\": \"pretty\",\n      \"url\": \"https://x/?a=1&b=2\"\n    },\n"
        "    \"target\": {\n      \"userIds\": [\n        \"u1\",\n        \"u2\"\n      ]\n    }\n  }",
        kFull, "{\r\n\t\"message\" : { \"alert\" : \"tabs\" } }"},
       true,
       "\n  "},
      {"entries the writer changes",
       {R"({"message":{"alert":"null settings"},"settings":null})",
        R"({"message":{"alert":"zero"},"settings":{"apns":{"badge":-0,"payload":null}}})",
        R"({"message":{"alert":"upper \u003C"},"validate":null})"},
       true,
       ""},
  };
}

TEST(BulkShapes, EveryShapeIsStoredAsDecodingAndWritingWouldHaveSentIt) {
  Session s;
  std::vector<std::string> want;
  for (const Shape& shape : Shapes()) {
    std::string body = shape.list ? "[" + shape.blank : "";
    for (std::size_t i = 0; i < shape.entries.size(); ++i) {
      body += shape.entries[i] + (shape.list ? (i + 1 < shape.entries.size() ? "," + shape.blank : "\n]") : "\n");
      want.push_back(Written(shape.entries[i]));
    }
    WriteFile(s.work().File("body.json"), body);
    auto r = s.Pn({"ms", "send-in-bulk", "--body", "@body.json"});
    ASSERT_EQ(r.status, 0) << shape.name << ": " << r.err;
    EXPECT_NE(r.out.find("Accepted"), std::string::npos) << shape.name << ": " << r.out;
  }
  EXPECT_EQ(Received(s), want);
}

}  // namespace
}  // namespace pn::testing::e2e
