// PrintOutput: formats, the query, and the status variants.
#include <gtest/gtest.h>

#include <cmath>

#include "base/exit.h"
#include "base/json/parse.h"
#include "fixture.h"
#include "output/to_value.h"
#include "push/models.h"

namespace pn::output {
namespace {

using pushservicev1::MessageResponseModel;
using testing::Capture;

// The alert holds "&" and "<" to exercise HTML escaping. The target has an empty DeviceIds list
// and one user ID. Validate is an explicit false.
MessageResponseModel Sample() {
  MessageResponseModel m;
  m.Message = pushservicev1::Message{.Alert = "Tom & Jerry <3", .URL = std::nullopt};
  m.Target = pushservicev1::Target{.DeviceIds = std::vector<std::string>{}, .UserIds = std::vector<std::string>{"u1"}};
  m.Validate = false;
  m.MessageID = "m-1";
  return m;
}

constexpr std::string_view kSampleJson = R"({
  "message": {
    "alert": "Tom \u0026 Jerry \u003c3"
  },
  "validate": false,
  "target": {
    "userIds": [
      "u1"
    ]
  },
  "messageId": "m-1"
})";

TEST(PrintOutput, JsonInDeclaredOrderWithHtmlEscapesAndNoTrailingEmptyLine) {
  // The format name is matched case-blind, and each run must end with exactly one newline.
  for (std::string format : {"json", "JSON", "Json"}) {
    Capture c;
    c.utils->PrintOutput(ToValue(Sample()), format, "", "");
    EXPECT_EQ(c.out.str(), std::string(kSampleJson) + "\n") << format;
  }
}

TEST(PrintOutput, AbsentMembersOfAlwaysFieldsAreNull) {
  Capture c;
  // A default model prints only the message member as null; absent members other than message are
  // dropped.
  c.utils->PrintOutput(ToValue(MessageResponseModel{}), "json", "", "");
  EXPECT_EQ(c.out.str(), "{\n  \"message\": null\n}\n");
}

TEST(PrintOutput, YamlSortsKeysKeepsAmpersandAndEndsWithAnEmptyLine) {
  Capture c;
  c.utils->PrintOutput(ToValue(Sample()), "yaml", "", "");
  // Keys are sorted at every level. "&" and "<" stay raw and unquoted, list items sit at their
  // parent's indentation, and the output ends with one extra empty line.
  EXPECT_EQ(c.out.str(),
            "message:\n"
            "  alert: Tom & Jerry <3\n"
            "messageId: m-1\n"
            "target:\n"
            "  userIds:\n"
            "  - u1\n"
            "validate: false\n"
            "\n");
}

TEST(PrintOutput, OtherFormatsPrintTheTable) {
  pushservicev1::MessageIdStatus status{.Status = "Done", .Errors = std::nullopt};
  // Any format other than json or yaml, including empty and "xml", falls back to the padded table.
  for (std::string format : {"table", "", "xml"}) {
    Capture c;
    c.utils->PrintOutput(ToValue(status), format, "", "");
    EXPECT_EQ(c.out.str(), "Status      \nDone     \n") << format;
  }
}

TEST(PrintOutput, StatusVariantSortsKeysAndAddsStatus) {
  Capture c;
  MessageResponseModel m = Sample();
  m.Settings = pushservicev1::Settings{};
  m.Settings->Apns = pushservicev1::Apns{};
  m.Settings->Apns->Payload = json::Parse(R"({"z":1.50,"a":[2,1],"big":12345678901234567890})").value();
  // A non-empty status switches to sorted keys at every level, payload included, while array order
  // is kept. The status member lands in its sorted place. 1.50 prints as 1.5, and an integer above
  // the int64 maximum keeps all its digits.
  c.utils->PrintOutput(ToValue(m), "json", "", "delivered");
  EXPECT_EQ(c.out.str(), R"({
  "message": {
    "alert": "Tom \u0026 Jerry \u003c3"
  },
  "messageId": "m-1",
  "settings": {
    "apns": {
      "payload": {
        "a": [
          2,
          1
        ],
        "big": 12345678901234567890,
        "z": 1.5
      }
    }
  },
  "status": "delivered",
  "target": {
    "userIds": [
      "u1"
    ]
  },
  "validate": false
}
)");
}

TEST(PrintOutput, StatusVariantReplacesAStatusMemberAndIgnoresNonObjects) {
  json::Value doc = json::Parse(R"({"status":"old","b":true})").value();
  Capture c;
  // An existing status member is replaced, and a value containing ": " is single-quoted in YAML.
  c.utils->PrintOutput(Value::FromJson(doc), "yaml", "", "new: yes");
  EXPECT_EQ(c.out.str(), "b: true\nstatus: 'new: yes'\n\n");

  Capture list;
  // A non-object result, here a list, or an absent result is replaced by an object holding only
  // the status.
  list.utils->PrintOutput(Value::FromJson(json::Parse("[1,2]").value()), "JSON", "", "S");
  EXPECT_EQ(list.out.str(), "{\n  \"status\": \"S\"\n}\n");

  Capture absent;
  absent.utils->PrintOutput(Value(), "json", "", "S");
  EXPECT_EQ(absent.out.str(), "{\n  \"status\": \"S\"\n}\n");
}

TEST(PrintOutput, QueryNarrowsTheResultAndNamesTheColumn) {
  Capture json;
  // The query is a dotted path; json prints just the selected list.
  json.utils->PrintOutput(ToValue(Sample()), "json", "target.userIds", "");
  EXPECT_EQ(json.out.str(), "[\n  \"u1\"\n]\n");

  Capture table;
  // The table header is the last query segment, "userIds".
  table.utils->PrintOutput(ToValue(Sample()), "table", "target.userIds", "");
  EXPECT_EQ(table.out.str(), "userIds   \nu1   \n");

  Capture nothing;
  // "settings" is absent in the sample, so the table path prints its empty message.
  nothing.utils->PrintOutput(ToValue(Sample()), "table", "settings", "");
  EXPECT_EQ(nothing.out.str(), "Nothing to show.\n");
}

TEST(PrintOutput, QueryAndEncodingErrorsAreReturnedWithNothingPrinted) {
  struct Case {
    Value result;
    std::string query;
  } cases[] = {{ToValue(Sample()), "message.["}, {ToValue(Sample()), "length(`1`)"}, {Value::Float64(NAN), ""}};
  for (const auto& [result, query] : cases) {
    Capture c;
    // Each case must return a failure and leave both streams empty; the trap makes any exit throw
    // instead.
    pn::ExitTrap trap;  // an exit would throw and fail the test
    Status printed = c.utils->PrintOutput(result, "json", query, "");
    EXPECT_FALSE(printed) << "no failure for query " << query;
    EXPECT_EQ(c.out.str(), "");
    EXPECT_EQ(c.err.str(), "");
  }
}

}  // namespace
}  // namespace pn::output

namespace pn::output {
namespace {

// Records whose forms nest: lists, maps, any JSON, texts over several lines
// (with an empty one), characters YAML quotes, absent and empty parts.
std::vector<pushservicev1::MessageResponseModel> NestedSamples() {
  using namespace pushservicev1;
  // The alert spans several lines, with an empty one and a leading-blank one, and holds characters
  // YAML would quote plus é. The payload nests arrays, null, an empty list and an empty object.
  MessageResponseModel full = Sample();
  full.Message->Alert = "line 1\n\n  line 3: - # \"q\" \u00e9";
  Apns apns;
  apns.Badge = 3;
  apns.Payload = json::Parse(R"({"a":[1,2.5,{"b":null,"c":[]}],"s":"x\ny","e":{}})").value();
  apns.TitleLocArgs = StringList{"a", "", "- b"};
  Gcm gcm;
  gcm.Lights = Lights{.LedArgb = "RED", .LedOnMs = 300, .LedOffMs = std::nullopt};
  gcm.Style = Style{.Type = "inbox", .Title = std::nullopt, .URL = std::nullopt, .Text = "", .Lines = StringList{"l1"}};
  gcm.DelayWhileIdle = false;
  full.Settings = Settings{.Apns = apns, .Gcm = gcm};
  // The second element is a default model, so absent parts sit between full ones.
  return {full, MessageResponseModel{}, Sample()};
}

TEST(PrintEach, PrintsAListAsPrintOutputPrintsItWhole) {
  auto list = NestedSamples();
  for (std::string format : {"json", "yaml", "YAML"}) {
    // Each format is checked with the first element alone and with all three.
    for (std::size_t n : {std::size_t{1}, list.size()}) {
      std::vector<pushservicev1::MessageResponseModel> some(list.begin(), list.begin() + static_cast<long>(n));
      Capture whole, each;
      whole.utils->PrintOutput(ToValue(some), format, "", "");
      // PrintEach gets a count and a per-index producer and must write exactly the bytes
      // PrintOutput writes for the whole list.
      each.utils->PrintEach(format, n, [&](std::size_t i) { return ToValue(some[i]); });
      EXPECT_EQ(each.out.str(), whole.out.str()) << format << " " << n;
    }
  }
}

TEST(PrintEach, AnElementThatCannotBeEncodedIsReturned) {
  Capture c;
  pn::ExitTrap trap;
  // Element 0 encodes and element 1 is NaN, so the failure must surface as the returned status and
  // nothing may go to stderr.
  Status printed =
      c.utils->PrintEach("json", 2, [](std::size_t i) { return i == 0 ? Value::Float64(1) : Value::Float64(NAN); });
  EXPECT_FALSE(printed);
  EXPECT_EQ(c.err.str(), "");
}

}  // namespace
}  // namespace pn::output
