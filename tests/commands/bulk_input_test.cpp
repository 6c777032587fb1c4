// Reading a bulk body: every entry's written form must be what decoding it
// and writing it back gives, whether the fast recogniser takes it or not,
// and faults must read as the decoder words them.
#include <gtest/gtest.h>

#include "commands/pushservicev1/bulk/batches.h"
#include "commands/pushservicev1/bulk/flags.h"
#include "commands/pushservicev1/bulk/input.h"
#include "commands/pushservicev1/bulk/save_failed.h"
#include "commands/pushservicev1/bulk/written_form.h"
#include "push/direct_reader.h"
#include "push/json_writer.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::commands::pushservicev1::bulk {
namespace {

namespace push = ::pn::pushservicev1;

// A batch body as it goes out: its parts one after another.
std::string BatchBody(const BulkInput& input, std::size_t begin, std::size_t end) {
  std::string body;
  for (std::string_view part : MakeBatchParts(input, begin, end)) body += part;
  return body;
}

std::string WrittenByDecoder(std::string_view raw) {
  auto decoded = push::DecodeModel<push::SendMessageBody>(raw);
  EXPECT_TRUE(decoded.has_value()) << raw;
  return push::ToJSON(decoded && *decoded ? **decoded : push::SendMessageBody{});
}

// Entries in the writer's own form, and entries that differ from it in one
// way each: all must come out as the decoder and writer would have them.
const char* const kEntries[] = {
    R"({"message":{"alert":"Hi","url":"https://x/y"}})",
    R"({"message":null})",
    R"({"message":{"alert":"café ü 日本 😀"},"validate":false})",
    R"({"message":{"alert":"x"},"settings":{"apns":{"badge":-42,"payload":{"a":[1,2.5e3,{"b":null}],"s":"x"},"titleLocArgs":["a"]},"gcm":{"lights":{"ledOnMs":300},"style":{"lines":["l"]}},"chromeAppExt":{"delayWhileIdle":true}},"target":{"deviceIds":["d"]}})",
    R"({"message":{"alert":"x"},"settings":{}})",
    R"({"message":{"alert":"big"},"settings":{"apns":{"badge":9223372036854775807}}})",
    R"({"message":{"alert":"\u003c\u003e\u0026\"\\\n\r\t\u0001\u2028"}})",
    // Not in written form:
    R"({"message":{"alert":"upper \u003C"}})",
    R"({"message":{"alert":"slash \/"}})",
    R"({"message":{"alert":"\b"}})",
    R"({"message":{"alert":"caf\u00e9"}})",
    R"({ "message": {"alert": "spaced"} })",
    R"({"target":{"deviceIds":["d"]},"message":{"alert":"order"}})",
    R"({"message":{"alert":"unknown"},"foo":1})",
    R"({"message":{"alert":"a<b & c>d"}})",
    R"({"message":{"alert":"esc\"aped\n"}})",
    R"({"message":{"alert":"line\u2028sep"}})",
    "{\"message\":{\"alert\":\"raw \xe2\x80\xa8 sep\"}}",
    R"({"message":{"alert":"null settings"},"settings":null})",
    R"({"message":{"alert":"empty list"},"target":{"deviceIds":[]}})",
    R"({"message":{"alert":"zero"},"settings":{"apns":{"badge":-0}}})",
    R"({"message":{"alert":"null payload"},"settings":{"gcm":{"payload":null}}})",
    R"({"message":{"alert":"spaced payload"},"settings":{"gcm":{"payload":{"k": 1}}}})",
    R"({"settings":{}})",
    R"({})",
    R"({"message":{"alert":"twice"},"message":{"alert":"again"}})",
    "null",
};

TEST(BulkInput, WrittenFormIsWhatTheDecoderAndWriterGive) {
  std::string array = "[\n", lines;
  for (std::size_t i = 0; i < std::size(kEntries); ++i) {
    array += std::string(kEntries[i]) + (i + 1 == std::size(kEntries) ? "\n" : " ,\n");
    if (std::string_view(kEntries[i]) != "null") lines += std::string("  ") + kEntries[i] + "\r\n\n";
  }
  array += "]";
  for (const std::string& text : {array, lines}) {
    auto input = BulkInput::Read(text);
    ASSERT_TRUE(input.has_value()) << input.error().message();
    ASSERT_EQ(input->size(), text == array ? std::size(kEntries) : std::size(kEntries) - 1);
    for (std::size_t i = 0; i < input->size(); ++i) {
      EXPECT_EQ(input->Raw(i), kEntries[i]);
      EXPECT_EQ(input->Written(i), WrittenByDecoder(kEntries[i])) << kEntries[i];
    }
  }
  // The recogniser takes only entries already in written form, and at
  // least the first seven (it may leave some others to the decoder).
  for (std::size_t i = 0; i < std::size(kEntries); ++i) {
    std::size_t n = WrittenBodyLength(kEntries[i]);
    if (n) {
      EXPECT_EQ(WrittenByDecoder(kEntries[i]), kEntries[i]);
      EXPECT_EQ(n, std::string_view(kEntries[i]).size());
    }
    EXPECT_TRUE(i >= 7 || n) << kEntries[i];
  }
}

TEST(BulkInput, FaultsReadAsTheDecoderWordsThem) {
  struct Case {
    std::string text, error;
  };
  const Case cases[] = {
      {R"([{"message":{"alert":"ok"}},{"message":{"alert":3}}])",
       push::DecodeModelList<push::SendMessageBody>(R"([{"message":{"alert":"ok"}},{"message":{"alert":3}}])")
           .error()
           .message()},
      {R"([{"message":{"alert":"ok"}}, 7])",
       push::DecodeModelList<push::SendMessageBody>(R"([{"message":{"alert":"ok"}}, 7])").error().message()},
      {R"([{"message":{"alert":"ok"}})", "unexpected end of JSON input"},
      {"{\"message\":{\"alert\":\"ok\"}}\n{\"settings\":[]}\n", "line 2: "},
      {"{\"message\":{\"alert\":\"ok\"}}\n\n{\"message\":", "line 3: "},
      {"", "unexpected end of JSON input"},
      {"\"text\"", ""},
  };
  for (const auto& c : cases) {
    auto input = BulkInput::Read(c.text);
    ASSERT_FALSE(input.has_value()) << c.text;
    EXPECT_EQ(input.error().message().rfind(c.error, 0), 0u) << c.text << "\n" << input.error().message();
  }
  // A body that is no list at all reads as the list decoder has it.
  auto none = BulkInput::Read(" null ");
  auto decoded = push::DecodeModelList<push::SendMessageBody>(" null ");
  ASSERT_EQ(none.has_value(), decoded.has_value());
  if (none) {
    EXPECT_EQ(none->absent(), !*decoded);
  } else {
    EXPECT_EQ(none.error().message(), decoded.error().message());
  }
  auto empty = BulkInput::Read("[ ]");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_EQ(BatchBody(*empty, 0, 0), "[]\n");
}

TEST(BulkInput, BatchesAndSavedEntriesKeepTheirForms) {
  auto array =
      BulkInput::Read(R"([{"message":{"alert":"a"}}, { "message" : {"alert":"b"} },{"message":{"alert":"c"}}])");
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(BatchBody(*array, 0, 3),
            R"([{"message":{"alert":"a"}},{"message":{"alert":"b"}},{"message":{"alert":"c"}}])"
            "\n");
  EXPECT_EQ(array->WrittenBytes(0, 3) + 3, BatchBody(*array, 0, 3).size());
  EXPECT_EQ(FailedBody(*array, {1, 2}),
            "[\n{ \"message\" : {\"alert\":\"b\"} },\n{\"message\":{\"alert\":\"c\"}}\n]\n");
  // Entries as they are written, a comma apart, go out as one span of the input.
  auto compact = BulkInput::Read(
      R"([{"message":{"alert":"a"}},{"message":{"alert":"b"}}, {"message":{"alert":"c"}},{ "message":{}}])");
  ASSERT_TRUE(compact.has_value());
  EXPECT_EQ(MakeBatchParts(*compact, 0, 4),
            (BatchParts{"[", R"({"message":{"alert":"a"}},{"message":{"alert":"b"}})", ",",
                        R"({"message":{"alert":"c"}})", ",", R"({"message":{}})", "]\n"}));
  EXPECT_EQ(MakeBatchParts(*compact, 1, 2), (BatchParts{"[", R"({"message":{"alert":"b"}})", "]\n"}));
  auto lines = BulkInput::Read("{\"message\":{\"alert\":\"a\"}}\n{ \"message\":{\"alert\":\"b\"}}\n");
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(FailedBody(*lines, {1}), "{ \"message\":{\"alert\":\"b\"}}\n");
}

TEST(BulkFlags, CountsAndPositions) {
  EXPECT_EQ(ParseCount("parallel", "", 4).value(), 4u);
  EXPECT_EQ(ParseCount("parallel", "12", 4).value(), 12u);
  for (const char* bad : {"0", "-1", "x", "1.5", " 2"})
    EXPECT_THAT(ParseCount("batch-size", bad, 0),
                FailsWith("Invalid value " + std::string(bad) +
                          " for --batch-size: a whole number of at least 1 is expected."));
  EXPECT_EQ(FormatPositions({0, 1, 2, 6, 8, 9}), "1-3, 7, 9-10");
  EXPECT_EQ(FormatPositions({4}), "5");
}

// The scheduler against a fake service: 413 above a size, one failing
// batch, answers in input order whatever the batching.
TEST(BulkBatches, SplitsOnTooLargeAndKeepsGoingPastAFailure) {
  std::string text = "[";
  for (int i = 0; i < 40; ++i)
    text += (i ? "," : "") + std::string(R"({"message":{"alert":"m)") + std::to_string(i) + "\"}}";
  text += "]";
  auto input = BulkInput::Read(text);
  ASSERT_TRUE(input.has_value());
  std::mutex mu;
  int too_large = 0;
  SendBatch send = [&](const BatchParts& parts) {
    std::string body;
    for (std::string_view part : parts) body += part;
    push::Outcome<std::vector<push::MessageResponseModel>> out;
    auto list = push::DecodeModelList<push::MessageResponseModel>(body).value().value();
    if (body.size() > 200) {
      std::lock_guard lock(mu);
      ++too_large;
      out.response.emplace();
      out.response->StatusCode = 413;
      out.status = Fail("Request Entity Too Large");
      return out;
    }
    if (body.find("\"m13\"") != std::string::npos) {
      out.status = Fail("boom");
      return out;
    }
    for (auto& m : list) m.MessageID = "id-" + *m.Message->Alert;
    out.result = std::move(list);
    out.decoded = true;
    return out;
  };
  for (std::size_t parallel : {1u, 4u}) {
    too_large = 0;
    BulkOutcome sent = SendInBatches(*input, BatchPlan{0, parallel, true}, send);
    EXPECT_GT(too_large, 0);
    auto failed = sent.Failed();
    ASSERT_FALSE(failed.empty());
    EXPECT_LE(failed.front(), 13u);
    EXPECT_GE(failed.back(), 13u);
    EXPECT_EQ(sent.errors, std::vector<std::string>{"boom"});
    for (std::size_t i = 0; i < input->size(); ++i) {
      bool in_failed = std::find(failed.begin(), failed.end(), i) != failed.end();
      EXPECT_EQ(sent.accepted[i] != 0, !in_failed);
      if (!in_failed) {
        EXPECT_EQ(sent.ids[i], "id-m" + std::to_string(i));
      }
    }
  }
}

}  // namespace
}  // namespace pn::commands::pushservicev1::bulk
