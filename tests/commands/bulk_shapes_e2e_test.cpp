// Campaigns in the shapes people and scripts write them, checked and sent
// end to end: whatever goes out as it stands or rewritten, the stand-in
// stores exactly the messages that decoding every entry and writing it
// back would have sent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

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
  // Blanks outside strings are dropped on the way from entries over several
  // lines: no line of a pretty-printed list reaches the service.
  std::istringstream log(ReadFile(s.sandbox().state_dir() + "/requests.jsonl"));
  for (std::string line; std::getline(log, line);) {
    auto entry = json::Parse(line);
    if (!entry || !entry->find("path")->text().ends_with("/messages/bulk")) continue;
    const std::string& body = entry->find("body")->text();
    EXPECT_EQ(body.find('\n'), body.size() - 1) << body;
    EXPECT_EQ(body.find("\" : "), std::string::npos) << body;
  }
}

// The second pass reads each batch again: a body edited in between, even
// into other valid messages, sends none of the changed bytes.
TEST(BulkShapes, ABodyChangedBetweenThePassesSendsNothingChanged) {
  Session s;
  std::string path = s.work().File("camp.jsonl"), journal = s.work().File("camp.journal");
  WriteFile(path, R"({"message":{"alert":"m0"}})"
                  "\n"
                  R"({"message":{"alert":"m1"}})"
                  "\n");
  // The first batch is held at the stand-in while the file changes.
  s.sandbox().SetFaults(R"([{"path":"/velora/*","body_contains":"\"m0\"","delay_ms":1500}])");
  std::atomic<bool> done = false;
  std::thread editor([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      if (ReadFile(journal).find("\nS 0 1") != std::string::npos) {
        WriteFile(path, R"({"message":{"alert":"m0"}})"
                        "\n"
                        R"({"message":{"alert":"X1"}})"
                        "\n");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  auto r = s.Pn({"ms", "send-in-bulk", "--body", "@camp.jsonl", "--batch-size", "1", "--parallel", "1", "--journal",
                 "camp.journal"});
  done = true;
  editor.join();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("the bulk body changed while it was being sent"), std::string::npos) << r.err;
  EXPECT_EQ(Received(s), std::vector<std::string>{Written(R"({"message":{"alert":"m0"}})")});
}

}  // namespace
}  // namespace pn::testing::e2e
