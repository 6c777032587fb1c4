// Reading a bulk body in two passes: what goes out of every entry must read
// as what decoding it and writing it back gives, whether it goes as it
// stands or rewritten; faults name the entry's input position; batches are
// bounded by count and bytes; the journal survives a record cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "commands/pushservicev1/bulk/batch_body.h"
#include "commands/pushservicev1/bulk/campaign.h"
#include "commands/pushservicev1/bulk/fingerprint.h"
#include "commands/pushservicev1/bulk/flags.h"
#include "commands/pushservicev1/bulk/journal.h"
#include "commands/pushservicev1/bulk/plan.h"
#include "commands/pushservicev1/bulk/save_failed.h"
#include "commands/pushservicev1/bulk/written_form.h"
#include "push/direct_reader.h"
#include "push/json_writer.h"
#include "testing/process.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::commands::pushservicev1::bulk {
namespace {

namespace push = ::pn::pushservicev1;
using ::pn::testing::ReadFile;
using ::pn::testing::TempDir;
using ::pn::testing::WriteFile;

// Concatenates the parts of a batch in order, giving the exact request body those parts form.
std::string Joined(const BatchParts& parts) {
  std::string body;
  for (std::string_view part : parts) body += part;
  return body;
}

// When planning fails, this records a test failure with the planner's message and returns an empty
// Plan. The caller can then go on and fail on later checks instead of dereferencing an empty
// result.
Plan MustPlan(const BodySource& source, PlanSettings settings = {}) {
  auto plan = PlanCampaign(source, settings);
  EXPECT_TRUE(plan.has_value()) << plan.error().message();
  return plan ? std::move(*plan) : Plan{};
}

// The batches of `text` as they go out, one body each.
std::vector<std::string> Bodies(const std::string& text, PlanSettings settings = {}) {
  BodySource source = BodySource::FromText(text);
  Plan plan = MustPlan(source, settings);
  std::vector<std::string> out;
  // Each segment is read back from the same source and joined. The joined length must equal the
  // planned body_bytes, so a disagreement between planning and reading shows here. The loop stops
  // at the first unreadable segment.
  for (const Segment& seg : plan.segments) {
    auto body = BatchBody::Read(source, plan.form, seg);
    EXPECT_TRUE(body.has_value()) << body.error().message();
    if (!body) break;
    std::string joined = Joined((*body)->Parts(0, (*body)->size()));
    EXPECT_EQ(joined.size(), seg.body_bytes);
    out.push_back(joined);
  }
  return out;
}

// Gives the reference form an entry must read as: the entry is decoded as one SendMessageBody and
// written back with the library writer. A failed decode, or an entry that decodes to nothing,
// yields the written form of a default body; only the failed decode records a test failure.
std::string WrittenByDecoder(std::string_view raw) {
  auto decoded = push::DecodeModel<push::SendMessageBody>(raw);
  EXPECT_TRUE(decoded.has_value()) << raw;
  return push::ToJSON(decoded && *decoded ? **decoded : push::SendMessageBody{});
}

// Keeps the decoded optional so two texts can be compared as decoded values. A failed decode
// becomes nullopt after the recorded failure.
std::optional<push::SendMessageBody> Decoded(std::string_view raw) {
  auto decoded = push::DecodeModel<push::SendMessageBody>(raw);
  EXPECT_TRUE(decoded.has_value()) << raw;
  return decoded ? *decoded : std::nullopt;
}

// Entries that go out as they stand (blanks, member order and escapes of
// their own), and entries the writer would change, which go out rewritten:
// either way the service reads what decoding them and writing them back
// gives.
struct Entry {
  const char* text;
  // True when the entry's own text goes out unchanged; AsIsBodyLength must then return the raw
  // length, and 0 otherwise.
  bool as_is;
};
// The false cases hold things the writer would change: an empty settings object, null settings, an
// empty deviceIds list beside userIds, a badge of -0 and a null gcm payload. Nulls inside an apns
// payload stay as they are.
const Entry kEntries[] = {
    {R"({"message":{"alert":"Hi","url":"https://x/y"}})", true},
    {R"({"message":{"alert":"café ü 日本 😀"},"validate":false})", true},
    {R"({"message":{"alert":"x"},"settings":{"apns":{"badge":-42,"payload":{"a":[1,2.5e3,{"b":null}],"s":"x"},"titleLocArgs":["a"]},"gcm":{"lights":{"ledOnMs":300},"style":{"lines":["l"]}},"chromeAppExt":{"delayWhileIdle":true}},"target":{"deviceIds":["d"]}})",
     true},
    {R"({"message":{"alert":"big"},"settings":{"apns":{"badge":9223372036854775807}}})", true},
    {R"({"message":{"alert":"\u003c\u003e\u0026\"\\\n\r\t\u0001\u2028"}})", true},
    {R"({"message":{"alert":"upper \u003C"}})", true},
    {R"({"message":{"alert":"slash \/"}})", true},
    {R"({"message":{"alert":"\b\f"}})", true},
    {R"({"message":{"alert":"caf\u00e9 \ud83d\ude00"}})", true},
    {R"({ "message": {"alert": "spaced"} })", true},
    {"{\n  \"message\": {\n    \"alert\": \"pretty\"\n  }\n}", true},
    {R"({"target":{"deviceIds":["d"]},"message":{"url":"https://s/o?id=1&src=push","alert":"order"}})", true},
    {R"({"message":{"alert":"payload keeps its own members"},"settings":{"gcm":{"payload":{"foo":1}}}})", true},
    {R"({"message":{"alert":"a<b & c>d"}})", true},
    {R"({"message":{"alert":"line\u2028sep"}})", true},
    {"{\"message\":{\"alert\":\"raw \xe2\x80\xa8 sep\"}}", true},
    {R"({"message":{"alert":"spaced payload"},"settings":{"gcm":{"payload":{"k": [1 , -0.5E+2 ,{}]}}}})", true},
    {R"({"message":{"alert":"x"},"settings":{}})", false},
    {R"({"message":{"alert":"null settings"},"settings":null})", false},
    {R"({"message":{"alert":"empty list"},"target":{"deviceIds":[],"userIds":["u"]}})", false},
    {R"({"message":{"alert":"zero"},"settings":{"apns":{"badge":-0}}})", false},
    {R"({"message":{"alert":"null payload"},"settings":{"gcm":{"payload":null}}})", false},
    {R"({"message":{"alert":"null"},"settings":{"apns":{"payload":{"a":null,"b":[null]}}}})", true},
};

TEST(BulkInput, WhatGoesOutReadsAsTheDecoderAndWriterHaveIt) {
  // Builds the same entries in two forms. One is an array with " ,\n" separators; the other is
  // JSON Lines with leading blanks, CRLF endings and a blank line after each entry. Multi-line
  // entries are left out of the lines form, since a line holds one entry.
  std::string array = "[\n", lines;
  for (std::size_t i = 0; i < std::size(kEntries); ++i) {
    std::string_view text = kEntries[i].text;
    array += std::string(text) + (i + 1 == std::size(kEntries) ? "\n" : " ,\n");
    if (text.find('\n') == std::string_view::npos) lines += "  " + std::string(text) + "\r\n\n";
  }
  array += "]";
  // Each form must plan without faults into a single batch, so k can walk the batch in input
  // order.
  for (const std::string& text : {array, lines}) {
    BodySource source = BodySource::FromText(text);
    Plan plan = MustPlan(source);
    ASSERT_EQ(plan.fault_count, 0u) << plan.faults[0].reason;
    ASSERT_EQ(plan.segments.size(), 1u);
    auto body = BatchBody::Read(source, plan.form, plan.segments[0]);
    ASSERT_TRUE(body.has_value()) << body.error().message();
    for (std::size_t i = 0, k = 0; i < std::size(kEntries); ++i) {
      std::string_view raw = kEntries[i].text;
      // A skipped multi-line entry does not advance k, which keeps k aligned with the entries
      // actually in the batch.
      if (text == lines && raw.find('\n') != std::string_view::npos) continue;
      // Raw(k) is the entry's text as read, without the blanks or line ending around it.
      EXPECT_EQ((*body)->Raw(k), raw);
      std::string sent = Joined((*body)->Parts(k, k + 1));
      // One entry sent alone is "[" + entry + "]\n", so substr(1, size - 3) drops one leading byte
      // and two trailing bytes.
      std::string entry = sent.substr(1, sent.size() - 3);
      EXPECT_EQ(entry, kEntries[i].as_is ? std::string(raw) : WrittenByDecoder(raw));
      // Compares decoded values as well, so an as-is entry with its own escapes and spacing must
      // decode exactly as its rewritten form does.
      EXPECT_EQ(Decoded(entry), Decoded(WrittenByDecoder(raw))) << raw;
      EXPECT_EQ(AsIsBodyLength(raw), kEntries[i].as_is ? raw.size() : 0u) << raw;
      ++k;
    }
  }
}

// What the input rules refuse never goes out as it stands: the decoder
// path refuses it in its own words.
TEST(BulkInput, RefusedEntriesAreLeftToTheDecoder) {
  for (const char* raw : {R"({"message":null})", R"({"message":{"alert":"lone \ud800 surrogate"}})",
                          "{\"message\":{\"alert\":\"bad \xc3\x28 byte\"}}", R"({"settings":{}})", R"({})",
                          R"({"message":{"alert":"twice"},"message":{"alert":"again"}})",
                          R"({"message":{"alert":"x"},"settings":{"gcm":{"payload":{"k":1,"j":[{"k":2,"k":3}]}}}})",
                          R"({"message":{"alert":"x"},"target":{"deviceIds":[]}})", "null"}) {
    // Each of these must have no as-is length. Wrapped as a one-entry array, each still plans,
    // with exactly one fault rather than an error for the whole body.
    EXPECT_EQ(AsIsBodyLength(raw), 0u) << raw;
    auto plan = PlanCampaign(BodySource::FromText("[" + std::string(raw) + "]"), {});
    ASSERT_TRUE(plan.has_value()) << raw;
    EXPECT_EQ(plan->fault_count, 1u) << raw;
  }
}

TEST(BulkInput, FaultsNameTheEntryAndNothingIsPlannedPastThem) {
  struct Case {
    std::string text;
    // The total number of faulty entries; only the first expected reason is checked, as a prefix.
    std::uint64_t count;               // faults
    std::vector<std::string> reasons;  // the first ones, by start
  };
  // Thirty faulty entries, more than the command lists in full, while plan.faults holds at most
  // Plan::kFaultsShown.
  std::string many = "[";
  for (int i = 0; i < 30; ++i) many += std::string(i ? "," : "") + R"({"message":{"alert":1}})";
  many += "]";
  // The cases are a wrong alert type in an array, settings given as an array on a line, a last
  // line cut off, thirty bad alerts, and a misspelled member with a suggestion.
  const Case cases[] = {
      {R"([{"message":{"alert":"ok"}},{"message":{"alert":3}}])", 1, {"error unmarshalling"}},
      {"{\"message\":{\"alert\":\"ok\"}}\n{\"settings\":[]}\n", 1, {"error unmarshalling"}},
      {"{\"message\":{\"alert\":\"ok\"}}\n\n{\"message\":", 1, {"unexpected end of JSON input"}},
      {many, 30, {"error unmarshalling"}},
      {R"([{"message":{"alert":"x"},"targt":{}}])", 1, {"unknown member \"targt\" (did you mean \"target\"?)"}},
  };
  for (const auto& c : cases) {
    auto plan = PlanCampaign(BodySource::FromText(c.text), {});
    ASSERT_TRUE(plan.has_value()) << c.text;
    EXPECT_EQ(plan->fault_count, c.count) << c.text;
    ASSERT_FALSE(plan->faults.empty());
    // rfind(prefix, 0) == 0 is a starts-with check, because the decoder's messages go on past the
    // prefix.
    EXPECT_EQ(plan->faults[0].reason.rfind(c.reasons[0], 0), 0u) << plan->faults[0].reason;
    EXPECT_LE(plan->faults.size(), Plan::kFaultsShown);
  }
  // Positions: entry 2 of the array; line 3 of the lines (a blank line between).
  auto array = PlanCampaign(BodySource::FromText(cases[0].text), {});
  // entry is zero-based, so 1 is the second entry; line stays 0 for an array body.
  EXPECT_EQ(array->faults[0].entry, 1u);
  EXPECT_EQ(array->faults[0].line, 0u);
  auto lines = PlanCampaign(BodySource::FromText(cases[2].text), {});
  EXPECT_EQ(lines->faults[0].entry, 1u);
  EXPECT_EQ(lines->faults[0].line, 3u);
  // The command's text: the first 20 in full, then how many more.
  CampaignFlags flags;
  // The body flag carries the text itself here. Prepare refuses the whole campaign, naming the
  // entries 1-based.
  flags.body = many;
  auto refused = Campaign::Prepare(flags);
  ASSERT_FALSE(refused.has_value());
  const std::string& text = refused.error().message();
  EXPECT_EQ(text.rfind("--body: 30 of 30 entries of the body cannot be sent; nothing was sent:\nentry 1: ", 0), 0u)
      << text;
  EXPECT_NE(text.find("\nentry 20: "), std::string::npos);
  EXPECT_EQ(text.find("\nentry 21: "), std::string::npos);
  // 30 faults minus the 20 listed in full leaves 10.
  EXPECT_TRUE(text.ends_with("\nand 10 more")) << text;
}

// Entries that would send what nobody meant, or that are not the text that
// was typed, fail the first pass wherever they stand, never taken by the
// written-form recogniser.
TEST(BulkInput, EntriesBreakingTheInputRulesAreFaults) {
  const char* const kNoMessage = R"("message" is missing or null; every entry needs a message)";
  const char* const kNoOne = R"("target" names no recipient; leave it out to send to every device)";
  struct Case {
    std::string entry;
    std::string reason;
  };
  const Case cases[] = {
      {R"({"message":null})", kNoMessage},
      {R"({"message":null,"target":{"deviceIds":["x"]}})", kNoMessage},
      {R"({"target":{"deviceIds":["x"]}})", kNoMessage},
      {R"({"settings":{}})", kNoMessage},
      {"{}", kNoMessage},
      {"null", "the entry is null; every entry needs a message"},
      {R"({"message":{"alert":"a"},"target":{}})", kNoOne},
      {R"({"message":{"alert":"a"},"target":{"deviceIds":[],"tagNames":[]}})", kNoOne},
      {R"({"message":{"alert":"twice"},"message":{"alert":"again"}})", R"(member "message" given twice)"},
      {R"({"message":{"alert":"a"},"settings":{"gcm":{"payload":{"k":1,"k":2}}}})",
       R"(member "settings.gcm.payload.k" given twice)"},
      {"{\"message\":{\"alert\":\"caf\xe9\"}}", R"(invalid UTF-8 in "message.alert" (line 1, column 25))"},
      {R"({"message":{"alert":"\udc00"}})", R"(unpaired surrogate \udc00 in "message.alert" (line 1, column 22))"},
  };
  const std::string good = R"({"message":{"alert":"ok"}})";
  // Each bad entry is placed third, after two good ones, in both the array and the lines form. It
  // must be the only fault, at zero-based entry 2, with exactly that reason.
  for (const auto& c : cases) {
    EXPECT_EQ(AsIsBodyLength(c.entry), 0u) << c.entry;
    for (const std::string& text :
         {"[" + good + "," + good + "," + c.entry + "]", good + "\n" + good + "\n" + c.entry}) {
      auto plan = PlanCampaign(BodySource::FromText(text), {});
      ASSERT_TRUE(plan.has_value()) << text << ": " << plan.error().message();
      EXPECT_EQ(plan->fault_count, 1u) << text;
      ASSERT_EQ(plan->faults.size(), 1u) << text;
      EXPECT_EQ(plan->faults[0].entry, 2u) << text;
      EXPECT_EQ(plan->faults[0].reason, c.reason) << text;
    }
  }
  // A null where the writer drops it (settings, a payload) is no fault.
  EXPECT_EQ(MustPlan(BodySource::FromText(R"([{"message":{"alert":"a"},"settings":null,"target":null}])")).fault_count,
            0u);
}

TEST(BulkInput, BodiesThatAreNoListReadAsTheListDecoderHasThem) {
  struct Case {
    const char* text;
    const char* before;  // the position, when it breaks after an entry
  };
  // When the body breaks after a complete entry, the planner's message is the list decoder's
  // message prefixed with "after entry N: ", counting entries 1-based.
  const Case cases[] = {{"", ""},
                        {"\"text\"", ""},
                        {"[{\"message\":{\"alert\":\"ok\"}}", "after entry 1: "},
                        {"[{\"message\":{}},]", "after entry 1: "},
                        {" 5 ", ""}};
  for (const auto& c : cases) {
    auto plan = PlanCampaign(BodySource::FromText(c.text), {});
    auto decoded = push::DecodeModelList<push::SendMessageBody>(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    ASSERT_FALSE(plan.has_value()) << c.text;
    EXPECT_EQ(plan.error().message(), c.before + decoded.error().message()) << c.text;
  }
  auto bom = PlanCampaign(BodySource::FromText("\xEF\xBB\xBF[]"), {});
  // A leading byte order mark gets the planner's own message instead of the decoder's.
  EXPECT_THAT(bom, FailsWith("begins with a byte order mark; save the body as UTF-8 without one"));
  // A body of null plans without error, and absent must agree with the list decoder yielding no
  // list.
  Plan none = MustPlan(BodySource::FromText(" null "));
  auto decoded = push::DecodeModelList<push::SendMessageBody>(" null ");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(none.absent, !*decoded);
  // An empty array still plans one batch, whose body is "[]\n".
  EXPECT_EQ(Bodies("[ ]"), std::vector<std::string>{"[]\n"});
}

TEST(BulkInput, BatchesBoundedByCountAndBytesKeepTheirForms) {
  std::string a = R"({"message":{"alert":"a"}})", b = R"({ "message" : {"alert":"b"} })",
              c = R"({"message":{"alert":"c"}})", d = R"({"message":{"alert":"d"}})";
  std::string text = "[" + a + "," + b + "," + c + "," + d + "]";
  // b keeps its inner blanks, so its expected sent text is b itself.
  std::string wb = b;  // blanks go out as they stand
  EXPECT_EQ(Bodies(text), std::vector<std::string>{"[" + a + "," + wb + "," + c + "," + d + "]\n"});
  PlanSettings count;
  count.batch_size = 3;
  // A batch size of 3 splits four entries into 3 + 1.
  EXPECT_EQ(Bodies(text, count), (std::vector<std::string>{"[" + a + "," + wb + "," + c + "]\n", "[" + d + "]\n"}));
  // Bytes: a and b fit in 3 + a + 1 + b, and so do c and d.
  PlanSettings bytes;
  // a is 25 bytes and b is 29, so the bound is 3 + 25 + 1 + 29 = 58. The 3 is "[" plus "]\n". c
  // with d needs 3 + 25 + 1 + 25 = 54, which fits.
  bytes.max_request_bytes = 3 + a.size() + 1 + b.size();
  EXPECT_EQ(Bodies(text, bytes), (std::vector<std::string>{"[" + a + "," + wb + "]\n", "[" + c + "," + d + "]\n"}));
  // At 57, a and b no longer fit together, giving [a], [b] and [c,d].
  --bytes.max_request_bytes;
  EXPECT_EQ(Bodies(text, bytes).size(), 3u);
  // One entry larger than the bound fails the check.
  bytes.max_request_bytes = 27;
  auto plan = PlanCampaign(BodySource::FromText(text), bytes);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->fault_count, 4u);
  EXPECT_EQ(plan->faults[0].reason, "larger than --max-request-bytes (27 bytes)");
  // Entries as written, a comma apart, go out as one part.
  BodySource source = BodySource::FromText(text);
  Plan whole = MustPlan(source);
  auto body = BatchBody::Read(source, whole.form, whole.segments[0]);
  ASSERT_TRUE(body.has_value());
  // Adjacent entries written with plain commas are taken straight from the text as one part
  // between the brackets, not one part per entry.
  EXPECT_EQ((*body)->Parts(0, 4), (BatchParts{"[", text.substr(1, text.size() - 2), "]\n"}));
}

TEST(BulkInput, SavedEntriesAreAsTheyWereRead) {
  TempDir dir;
  for (bool lines : {false, true}) {
    std::string e0 = R"({"message":{"alert":"a"}})", e1 = R"({ "message" : {"alert":"b"} })",
                e2 = R"({"message":{"alert":"c"}})";
    // The lines form has a blank line before e2; the array form uses ", " and ",\n" separators,
    // which are not kept on saving.
    std::string text = lines ? e0 + "\n" + e1 + "\n\n" + e2 + "\n" : "[" + e0 + ", " + e1 + ",\n" + e2 + "]";
    BodySource source = BodySource::FromText(text);
    PlanSettings two;
    two.batch_size = 2;
    Plan plan = MustPlan(source, two);
    std::string path = dir.File("failed");
    // The range {1, 2} is zero-based first and count, so entries b and c are saved. Lines are
    // written one entry per line; an array is rewritten as "[\n", entries joined by ",\n", then
    // "\n]\n", with each entry's text unchanged.
    ASSERT_TRUE(SaveFailed(path, source, plan, {{1, 2}}).has_value());
    EXPECT_EQ(ReadFile(path), lines ? e1 + "\n" + e2 + "\n" : "[\n" + e1 + ",\n" + e2 + "\n]\n");
    ASSERT_TRUE(RemoveSaved(path).has_value());
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // Removing a file that is already absent still succeeds.
    EXPECT_TRUE(RemoveSaved(path).has_value());  // already gone
  }
}

TEST(BulkInput, RefusalsNameInputPositions) {
  struct Case {
    std::string reason;
    std::uint64_t first;
    std::string want;
  };
  // Zero-based [i] indices become 1-based entries offset by first: 4999 + 30000 + 1 = 35000. The
  // "." after an index becomes ": ". A non-numeric or unclosed bracket is left as it stands.
  const Case cases[] = {
      {"[4999].message.alert must be a non-empty string", 30000,
       "entry 35000: message.alert must be a non-empty string"},
      {"bad [0] and [12].x", 0, "bad entry 1 and entry 13: x"},
      {"no index [a] here [", 5, "no index [a] here ["},
  };
  for (const auto& c : cases) EXPECT_EQ(WithInputPositions(c.reason, c.first), c.want);
}

TEST(BulkFlags, CountsAndPositions) {
  // An empty value gives the default passed in.
  EXPECT_EQ(ParseCount("parallel", "", 4).value(), 4u);
  EXPECT_EQ(ParseCount("parallel", "12", 4).value(), 12u);
  // Zero, negative, non-numeric, fractional and blank-led values are refused, with the flag named
  // in the message.
  for (const char* bad : {"0", "-1", "x", "1.5", " 2"})
    EXPECT_THAT(ParseCount("batch-size", bad, 0),
                FailsWith("Invalid value " + std::string(bad) +
                          " for --batch-size: a whole number of at least 1 is expected."));
  // Ranges are zero-based {first, count} and print 1-based: {0,3} gives 1-3, {6,1} gives 7, and
  // {8,2} gives 9-10.
  EXPECT_EQ(FormatPositions({{0, 3}, {6, 1}, {8, 2}}), "1-3, 7, 9-10");
  EXPECT_EQ(FormatPositions({{4, 1}}), "5");
}

TEST(BulkJournal, KeepsWhatWasWholeAndNamesWhatWasSentTwice) {
  TempDir dir;
  std::string path = dir.File("journal");
  const JournalBinding bound{0xABCDEF, 10, "guid-1", "account-1", "https://api.example"};
  {
    // The block ends this journal handle's lifetime before the file is read back.
    auto journal = Journal::Open(path, false);
    ASSERT_TRUE(journal.has_value()) << journal.error().message();
    ASSERT_TRUE((*journal)->Bind(bound).has_value());
    ASSERT_TRUE((*journal)->StartRun().has_value());
    // Entries 0-3 go out first, but only 0-1 are later accepted, so 2-3 are left with no answer;
    // 4-7 are accepted and 8-9 refused.
    ASSERT_TRUE((*journal)->Sending({0, 4}).has_value());
    ASSERT_TRUE((*journal)->Sending({4, 4}).has_value());
    ASSERT_TRUE((*journal)->Accepted({4, 4}, {"{\"a\":4}", "{\"a\":5}", "{\"a\":6}", "{\"a\":7}"}).has_value());
    ASSERT_TRUE((*journal)->Sending({8, 2}).has_value());
    ASSERT_TRUE((*journal)->Refused({8, 2}).has_value());
    ASSERT_TRUE((*journal)->Accepted({0, 2}, {"{\"a\":0}", "{\"a\":1}"}).has_value());
  }
  // A kill while the next record was written: it is cut short.
  std::string whole = ReadFile(path);
  // Appends a record that breaks off inside an answer. Open must drop it and bring the file back
  // to exactly its whole records.
  WriteFile(path, whole + "A 8 2\n{\"a\":8}\n{\"a\"");
  auto journal = Journal::Open(path, false);
  ASSERT_TRUE(journal.has_value()) << journal.error().message();
  EXPECT_EQ(ReadFile(path), whole);
  // Accepted ranges come back ordered by first position, 0 then 4, although 4 was recorded first.
  const auto& accepted = (*journal)->accepted();
  ASSERT_EQ(accepted.size(), 2u);
  EXPECT_EQ(accepted[0].first, 0u);
  EXPECT_EQ(accepted[1].first, 4u);
  std::vector<std::string> answers;
  // The callback receives each stored answer of the range in order.
  ASSERT_TRUE((*journal)->ReadAnswers(accepted[1], [&](std::string_view a) { answers.emplace_back(a); }).has_value());
  EXPECT_EQ(answers, (std::vector<std::string>{"{\"a\":4}", "{\"a\":5}", "{\"a\":6}", "{\"a\":7}"}));

  // A second run sends again what the first left without an answer (3-4)
  // and what was refused (9-10): only the first are possibly sent twice,
  // and stay so in every later run.
  ASSERT_TRUE((*journal)->StartRun().has_value());
  ASSERT_TRUE((*journal)->Sending({2, 2}).has_value());
  ASSERT_TRUE((*journal)->Sending({8, 2}).has_value());
  // A second handle on the same file must report the same as the live one.
  auto reread = Journal::Open(path, true);
  ASSERT_TRUE(reread.has_value()) << reread.error().message();
  for (Journal* j : {journal->get(), reread->get()}) {
    // Only 2-3, sent in the first run without an answer and sent again now, counts as possibly
    // sent twice. The refused range 8-9 had an answer, so it does not count.
    auto twice = j->SentTwiceSoFar();
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(FormatPositions(twice[0].ranges), "3-4");
    EXPECT_GT(twice[0].run_started, 0);
  }

  // Bound to the same body, instance, account and endpoint.
  EXPECT_TRUE((*journal)->Bind(bound).has_value());
  // Rebinding with identical values passes; a changed fingerprint, instance or endpoint is each
  // refused with a message naming what differs.
  JournalBinding other = bound;
  other.fingerprint = 0xABCDEE;
  EXPECT_THAT((*journal)->Bind(other), FailsWith(::testing::HasSubstr("another body")));
  other = bound;
  other.instance = "guid-2";
  EXPECT_THAT((*journal)->Bind(other), FailsWith(::testing::HasSubstr("another instance (guid-1, not guid-2)")));
  other = bound;
  other.endpoint = "https://elsewhere";
  EXPECT_THAT((*journal)->Bind(other), FailsWith(::testing::HasSubstr("another API endpoint")));

  // Plain text and a header-like line with another layout are both refused.
  WriteFile(path, "not a journal\n");
  EXPECT_FALSE(Journal::Open(path, false).has_value());
  WriteFile(path, "pn-bulk-journal 1 0000000000abcdef 10\n");
  EXPECT_THAT(Journal::Open(path, false), FailsWith(::testing::HasSubstr("written by an earlier version")));
}

TEST(BulkFingerprint, SameBytesSameValueWhateverThePieces) {
  std::string text = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Fingerprint is fed incrementally: the same bytes in pieces of any size must give the value of
  // a single Update.
  Fingerprint whole;
  whole.Update(text);
  for (std::size_t cut : {1u, 3u, 8u, 13u}) {
    Fingerprint pieces;
    for (std::size_t i = 0; i < text.size(); i += cut) pieces.Update(std::string_view(text).substr(i, cut));
    EXPECT_EQ(pieces.Value(), whole.Value()) << cut;
  }
  Fingerprint other, longer;
  other.Update("0123456789abcdefghijklmnopqrstuvwxyZ");
  // One changed byte, or one extra trailing byte, must change the value.
  longer.Update(text + '\0');
  EXPECT_NE(other.Value(), whole.Value());
  EXPECT_NE(longer.Value(), whole.Value());
}

}  // namespace
}  // namespace pn::commands::pushservicev1::bulk
