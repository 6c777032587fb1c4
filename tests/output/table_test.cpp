// The table path: headers and cells chosen from the result's shape.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <sstream>

#include "base/json/parse.h"
#include "fixture.h"
#include "output/printer.h"
#include "output/to_value.h"
#include "push/models.h"

namespace pn::output {
namespace {

using pushservicev1::Field;
using Cells = std::vector<std::string>;

// Records what the table path hands to the terminal table.
struct Recorded {
  // The headers given when the table was created.
  Cells headers;
  // One entry per Add call, in order.
  std::vector<Cells> rows;
  // How many times Print was called; TableOf requires exactly one.
  int prints = 0;
};

class RecordingTable : public terminal::Table {
 public:
  explicit RecordingTable(Recorded& r) : r_(r) {}
  // Writes into the Recorded this table was made for, so a test can read the rows after the table
  // is gone.
  void Add(const Cells& cells) override { r_.rows.push_back(cells); }
  void Print() override { ++r_.prints; }

 private:
  Recorded& r_;
};

class RecordingUI : public terminal::TerminalUI {
 public:
  RecordingUI() : TerminalUI(in_, out_, err_) {}
  // Each request appends a record. A deque is used because push_back on it keeps references to
  // earlier records valid, and each RecordingTable holds such a reference.
  std::unique_ptr<terminal::Table> Table(Cells headers) override {
    tables.push_back(Recorded{std::move(headers), {}, 0});
    return std::make_unique<RecordingTable>(tables.back());
  }
  std::deque<Recorded> tables;
  std::istringstream in_;
  std::ostringstream out_, err_;
};

Recorded TableOf(const Value& v, std::string_view query = "") {
  RecordingUI ui;
  // One table printed once is required. An empty record is returned when there is none, so later
  // checks fail instead of reading an empty deque.
  DoTheTable(ui, v, query);
  EXPECT_EQ(ui.tables.size(), 1u);
  if (ui.tables.empty()) return {};
  EXPECT_EQ(ui.tables.front().prints, 1);
  return ui.tables.front();
}

// For results that must produce no table: returns what the table path wrote to stdout instead.
std::string SaidBy(const Value& v) {
  RecordingUI ui;
  DoTheTable(ui, v, "");
  EXPECT_TRUE(ui.tables.empty());
  return ui.out_.str();
}

struct Inner {
  std::optional<std::string> Name;
  std::optional<std::string> Url;
  std::optional<std::int64_t> N;
  static constexpr std::string_view kTypeName = "test.Inner";
  // The field order here sets the column order; the "Url" field is expected to be left out of
  // tables.
  static constexpr auto Fields() {
    return std::tuple{Field{"Name", "name", &Inner::Name}, Field{"Url", "url", &Inner::Url},
                      Field{"N", "n", &Inner::N}};
  }
};

// Every kind of field once; two list fields, so it is never exploded.
struct Wide {
  std::optional<std::string> Name;
  std::optional<std::string> URL;
  std::optional<std::string> Missing;
  std::vector<std::string> Empty;
  std::vector<std::string> Full;
  std::int32_t Small = 0;
  std::uint64_t Unsigned = 0;
  std::optional<std::int64_t> Neg;
  std::optional<bool> Flag;
  std::optional<Inner> Nested;
  json::Value Payload;
  static constexpr std::string_view kTypeName = "test.Wide";
  // Every member is listed, in declaration order.
  static constexpr auto Fields() {
    return std::tuple{Field{"Name", "name", &Wide::Name},
                      Field{"URL", "url", &Wide::URL},
                      Field{"Missing", "missing", &Wide::Missing},
                      Field{"Empty", "empty", &Wide::Empty},
                      Field{"Full", "full", &Wide::Full},
                      Field{"Small", "small", &Wide::Small},
                      Field{"Unsigned", "unsigned", &Wide::Unsigned},
                      Field{"Neg", "neg", &Wide::Neg},
                      Field{"Flag", "flag", &Wide::Flag},
                      Field{"Nested", "nested", &Wide::Nested},
                      Field{"Payload", "payload", &Wide::Payload}};
  }
};

// Both URL fields get values that must never reach a cell. Missing and Empty stay empty so they
// show as "-".
Wide SampleWide() {
  Wide w;
  w.Name = "n";
  w.URL = "http://hidden";
  w.Full = {"a"};
  w.Small = 7;
  w.Unsigned = 8;
  w.Neg = -42;
  w.Flag = false;
  w.Nested = Inner{.Name = "in", .Url = "hidden too", .N = 3};
  w.Payload = json::Parse(R"({"k":1})").value();
  return w;
}

// The URL column is dropped and the rest keep declaration order.
const Cells kWideHeader = {"Name", "Missing", "Empty", "Full", "Small", "Unsigned", "Neg", "Flag", "Nested", "Payload"};
// Absent values and empty lists show "-", and a non-empty list shows "<Array>". The plain Small
// and Unsigned values also show "-". Neg and a false Flag are shown. The nested record becomes its
// non-URL values joined by ", ", and a JSON object becomes "<Nested Object>".
const Cells kWideCells = {"n", "-", "-", "<Array>", "-", "-", "-42", "false", "in, 3", "<Nested Object>"};

TEST(DoTheTable, RecordCellsByKind) {
  Recorded t = TableOf(ToValue(SampleWide()));
  EXPECT_EQ(t.headers, kWideHeader);
  EXPECT_EQ(t.rows, std::vector<Cells>{kWideCells});
}

TEST(DoTheTable, ListOfRecordsGivesOneRowPerRecord) {
  Wide other;
  other.Name = "second";
  Recorded t = TableOf(ToValue(std::vector<Wide>{SampleWide(), other}));
  EXPECT_EQ(t.headers, kWideHeader);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0], kWideCells);
  // A mostly empty record still fills every column with "-".
  EXPECT_EQ(t.rows[1], (Cells{"second", "-", "-", "-", "-", "-", "-", "-", "-", "-"}));
}

TEST(DoTheTable, NothingToShow) {
  // An absent value, an empty list, an empty optional, an empty JSON array and JSON null all give
  // the message and no table.
  EXPECT_EQ(SaidBy(Value()), "Nothing to show.\n");
  EXPECT_EQ(SaidBy(ToValue(std::vector<Wide>{})), "Nothing to show.\n");
  EXPECT_EQ(SaidBy(ToValue(std::optional<Wide>{})), "Nothing to show.\n");
  EXPECT_EQ(SaidBy(Value::FromJson(json::Parse("[]").value())), "Nothing to show.\n");
  EXPECT_EQ(SaidBy(Value::FromJson(json::Value())), "Nothing to show.\n");
}

struct Exploded {
  std::optional<std::string> Title;
  std::optional<std::string> url;
  std::optional<std::vector<std::string>> Items;
  // Tags is not in Fields, so Items is the only list field the table path sees.
  std::optional<std::vector<std::string>> Tags;  // a reference to a list would not count; an optional list does
  static constexpr std::string_view kTypeName = "test.Exploded";
  static constexpr auto Fields() {
    return std::tuple{Field{"Title", "title", &Exploded::Title}, Field{"url", "url", &Exploded::url},
                      Field{"Items", "items", &Exploded::Items}};
  }
};

TEST(DoTheTable, RecordWithOneListFieldIsExploded) {
  Exploded e{.Title = "T", .url = "hidden", .Items = std::vector<std::string>{"a", "b", "c"}, .Tags = {}};
  // Each element gets its own row with the other cells repeated. The list column is named after
  // the last query segment, and url is dropped.
  Recorded t = TableOf(ToValue(e), "x.items");
  EXPECT_EQ(t.headers, (Cells{"Title", "items"}));
  EXPECT_EQ(t.rows, (std::vector<Cells>{{"T", "a"}, {"T", "b"}, {"T", "c"}}));

  // With Items absent, the list column has an empty header, and the single row carries only the
  // Title cell, shorter than the header.
  e.Items = std::nullopt;
  t = TableOf(ToValue(e));
  EXPECT_EQ(t.headers, (Cells{"Title", ""}));
  EXPECT_EQ(t.rows, (std::vector<Cells>{{"T"}}));
}

struct Holder {
  std::optional<std::string> Id;
  std::vector<Inner> Entries;
  static constexpr std::string_view kTypeName = "test.Holder";
  static constexpr auto Fields() {
    return std::tuple{Field{"Id", "id", &Holder::Id}, Field{"Entries", "entries", &Holder::Entries}};
  }
};

TEST(DoTheTable, ExplodedRecordElementsBringTheirOwnHeader) {
  Holder h{.Id = "h",
           .Entries = {Inner{.Name = "x", .Url = "u", .N = 1}, Inner{.Name = std::nullopt, .Url = {}, .N = 2}}};
  Recorded t = TableOf(ToValue(h));
  // The element type's fields, minus Url, follow the holder's fields in the header; an element
  // without a Name shows "-".
  EXPECT_EQ(t.headers, (Cells{"Id", "Name", "N"}));
  EXPECT_EQ(t.rows, (std::vector<Cells>{{"h", "x", "1"}, {"h", "-", "2"}}));

  // With no entries the header still comes from the element type, but the only row holds just the
  // Id.
  h.Entries.clear();
  t = TableOf(ToValue(h));
  EXPECT_EQ(t.headers, (Cells{"Id", "Name", "N"}));
  EXPECT_EQ(t.rows, (std::vector<Cells>{{"h"}}));
}

TEST(DoTheTable, MessageStatusIsExploded) {
  pushservicev1::MessageIdStatus s{.Status = "Failed", .Errors = std::vector<std::string>{"e1", "e2"}};
  Recorded t = TableOf(ToValue(s));
  // No query was given, so the exploded Errors column has an empty header.
  EXPECT_EQ(t.headers, (Cells{"Status", ""}));
  EXPECT_EQ(t.rows, (std::vector<Cells>{{"Failed", "e1"}, {"Failed", "e2"}}));
}

TEST(DoTheTable, GenericJsonValues) {
  struct Case {
    std::string json;
    std::string query;
    Cells headers;
    std::vector<Cells> rows;
  } cases[] = {
      // Maps: sorted keys, "url" filtered in any case.
      {R"({"b":1,"URL":"u","a":"x","c":null,"d":[],"e":[1],"f":{}})",
       "",
       {"a", "b", "c", "d", "e", "f"},
       {{"x", "1", "-", "-", "<Array>", "<Nested Object>"}}},
      // Scalars: one cell under the last query segment.
      {"42", "a.b.count", {"count"}, {{"42"}}},
      {R"("text")", "name", {"name"}, {{"text"}}},
      {"true", "", {""}, {{"true"}}},
      // Dynamic lists: one column of element cells.
      {R"([1,"two",null,{"a":1},[3]])", "[*]", {"[*]"}, {{"1"}, {"two"}, {"-"}, {"<Nested Object>"}, {"<Array>"}}},
  };
  for (const auto& c : cases) {
    Recorded t = TableOf(Value::FromJson(json::Parse(c.json).value()), c.query);
    EXPECT_EQ(t.headers, c.headers) << c.json;
    EXPECT_EQ(t.rows, c.rows) << c.json;
  }
}

// Floats use the fewest digits that round-trip. These cases show plain notation for decimal
// exponents from -4 to 5 and exponent form outside that range, e.g. 123456 stays plain while
// 1234567 becomes 1.234567e+06. A JSON number is treated as a float, unlike Int64, and OtherInt
// shows "-".
TEST(DoTheTable, FloatCellsUseTheShortestFormAndExponentsOutsideTheMiddleRange) {
  struct Case {
    Value v;
    std::string cell;
  } cases[] = {
      {Value::Float64(1e6), "1e+06"},
      {Value::Float64(123456), "123456"},
      {Value::Float64(1234567), "1.234567e+06"},
      {Value::Float64(0.0001), "0.0001"},
      {Value::Float64(0.00001), "1e-05"},
      {Value::Float64(-1.5e-5), "-1.5e-05"},
      {Value::Float64(2.5), "2.5"},
      {Value::Float64(0.1 + 0.2), "0.30000000000000004"},
      {Value::Float64(1e100), "1e+100"},
      {Value::Float32(0.1f), "0.1"},
      {Value::Float32(16777216.0f), "1.6777216e+07"},
      {Value::Float64(std::numeric_limits<double>::infinity()), "+Inf"},
      {Value::FromJson(json::Parse("1000000").value()), "1e+06"},
      {Value::Int64(1000000), "1000000"},
      {Value::Int64(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value::OtherInt("5"), "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(TableOf(c.v).rows, (std::vector<Cells>{{c.cell}})) << c.cell;
}

TEST(DoTheTable, ListOfMapsNeverGivesARowMoreCellsThanTheHeader) {
  using Map = std::vector<std::pair<std::string, Value>>;
  // The second map's keys differ from the first's.
  Value list = Value::List(Type::Of(Kind::Map, Type::Of(Kind::Text)),
                           {Value::Map(Type::Of(Kind::Text), Map{{"a", Value::Text("1")}}),
                            Value::Map(Type::Of(Kind::Text), Map{{"x", Value::Text("2")}, {"y", Value::Text("3")}})});
  Recorded t = TableOf(list);
  // The header comes from the first map alone, and the second row is cut to that one column.
  EXPECT_EQ(t.headers, Cells{"a"});
  EXPECT_EQ(t.rows, (std::vector<Cells>{{"1"}, {"2"}}));
}

struct Summary {
  std::string MessageID;
  std::string Status;
  static constexpr std::string_view kTypeName = "test.Summary";
  static constexpr auto Fields() {
    // Both fields are always present, and their output names match their field names.
    return std::tuple{Field{"MessageID", "MessageID", &Summary::MessageID, pushservicev1::Presence::Always},
                      Field{"Status", "Status", &Summary::Status, pushservicev1::Presence::Always}};
  }
};

TEST(DoTheTable, SummaryRecordsLayOutAsATable) {
  testing::Capture c;
  c.utils->PrintOutput(ToValue(Summary{"abc", "Accepted"}), "table", "", "");
  // The columns are padded to a common width, so "abc" is followed by enough blanks to line up
  // with "Accepted".
  EXPECT_EQ(c.out.str(), "MessageID   Status   \nabc         Accepted   \n");
}

}  // namespace
}  // namespace pn::output
