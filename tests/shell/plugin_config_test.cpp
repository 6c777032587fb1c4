/*
 * Tests the per-plugin JSON store returned by NewPluginConfig for plugins/push-notifications under
 * a temporary directory. The tests cover lazy creation of the directory and file, replacement of
 * broken content, typed getters that convert between JSON kinds, and PluginConfigInvalidTypeError
 * details. They also cover writes that save the whole sorted store at once, failed saves, and exit
 * status 2 when loading cannot be repaired. Open optionally seeds the file before the store is
 * made.
 */
#include "shell/plugin_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/exit.h"
#include "base/json/parse.h"
#include "hostconfig/unprivileged.h"
#include "testing/process.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::shell {
namespace {

using pn::testing::ReadFile;
using pn::testing::TempDir;
using pn::testing::WriteFile;
namespace fs = std::filesystem;

// Dereferences the parse result without checking it, so this is only used on literal JSON written
// in the tests.
json::Value J(const std::string& text) { return *json::Parse(text); }

// Returns the typed detail of the error, or null when the error is of another kind.
const PluginConfigInvalidTypeError* Detail(const Error& err) { return err.As<PluginConfigInvalidTypeError>(); }

class PluginConfigTest : public ::testing::Test {
 protected:
  std::string Dir() const { return dir_.File("plugins/push-notifications"); }
  std::string File() const { return Dir() + "/config.json"; }
  // Empty content writes nothing, so the store starts with no file on disk. Any other text creates
  // the directory and writes the file first.
  std::unique_ptr<PluginConfigStore> Open(const std::string& content = "") {
    if (!content.empty()) {
      fs::create_directories(Dir());
      WriteFile(File(), content);
    }
    return NewPluginConfig(Dir());
  }
  TempDir dir_;
};

// Nothing exists right after NewPluginConfig. The first Get creates the directory with mode 0700
// and a file holding "{}".
TEST_F(PluginConfigTest, FirstReadCreatesDirectoryAndEmptyFile) {
  auto store = Open();
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_FALSE(store->Get("x"));
  EXPECT_EQ(ReadFile(File()), "{}");
  struct stat st;
  ASSERT_EQ(stat(Dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
}

// Invalid JSON and JSON that is not an object are overwritten with "{}". JSON null instead counts
// as an empty store and is left on disk unchanged. Each round reuses the same file path.
TEST_F(PluginConfigTest, BrokenFilesAreReplacedByTheEmptyObject) {
  for (std::string content : {"not json", "[1]", "\"text\""}) {
    auto store = Open(content);
    EXPECT_FALSE(store->Exists("a")) << content;
    EXPECT_EQ(ReadFile(File()), "{}") << content;
  }
  auto store = Open("null");  // null is an empty store, left as it is
  EXPECT_FALSE(store->Exists("a"));
  EXPECT_EQ(ReadFile(File()), "null");
}

// Each row gives the result of the bool, int, float and string getters; an empty entry means the
// getter returned an error. Examples: "T" and "0" convert to bool but "yes" and the number 1 do
// not. 3.9 truncates to 3 and -3.9 to -3. "0x1F", "0o17", "-0b101", "017" and "1_000" parse as
// ints, but "1__0" does not. 1e21 and the 20-digit string fail as int but convert to float. "inf"
// and the list fail everywhere.
TEST_F(PluginConfigTest, ScalarConversions) {
  auto store = Open(R"({"yes": "yes", "t": "T", "zero": "0", "flag": true, "pi": 3.9, "neg": -3.9,
    "hex": "0x1F", "oct": "017", "bin": "-0b101", "o": "0o17", "under": "1_000", "badunder": "1__0",
    "big": 1e21, "half": 0.5, "one": 1, "text": "2.5e3", "inf": "inf", "huge": "99999999999999999999",
    "list": [1], "nul": null})");
  struct Case {
    std::string key;
    std::optional<bool> b;
    std::optional<std::int64_t> i;
    std::optional<double> f;
    std::optional<std::string> s;
  };
  const Case cases[] = {
      {"yes", {}, {}, {}, "yes"},
      {"t", true, {}, {}, "T"},
      {"zero", false, 0, 0.0, "0"},
      {"flag", true, {}, {}, "true"},
      {"pi", {}, 3, 3.9, "3.9"},
      {"neg", {}, -3, -3.9, "-3.9"},
      {"hex", {}, 31, {}, "0x1F"},
      {"oct", {}, 15, 17.0, "017"},
      {"bin", {}, -5, {}, "-0b101"},
      {"o", {}, 15, {}, "0o17"},
      {"under", {}, 1000, {}, "1_000"},
      {"badunder", {}, {}, {}, "1__0"},
      {"big", {}, {}, 1e21, "1000000000000000000000"},
      {"half", {}, 0, 0.5, "0.5"},
      {"one", {}, 1, 1.0, "1"},
      {"text", {}, {}, 2500.0, "2.5e3"},
      {"inf", {}, {}, {}, "inf"},
      {"huge", {}, {}, 1e20, "99999999999999999999"},
      {"list", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto b = store->GetBoolWithDefault(c.key, true);
    auto i = store->GetIntWithDefault(c.key, 7);
    auto f = store->GetFloatWithDefault(c.key, 7);
    auto s = store->GetStringWithDefault(c.key, "dflt");
    // Turns each result into an optional so that the value or the error compares against the table
    // in a single expectation.
    EXPECT_EQ(b ? std::optional<bool>(*b) : std::nullopt, c.b);
    EXPECT_EQ(i ? std::optional<std::int64_t>(*i) : std::nullopt, c.i);
    EXPECT_EQ(f ? std::optional<double>(*f) : std::nullopt, c.f);
    EXPECT_EQ(s ? std::optional<std::string>(*s) : std::nullopt, c.s);
  }
  // Absent keys (also null ones) give the default without an error.
  for (std::string key : {"missing", "nul"}) {
    EXPECT_EQ(*store->GetIntWithDefault(key, 7), 7);
    EXPECT_EQ(*store->GetString(key), "");
    EXPECT_FALSE(store->Exists(key));
    EXPECT_EQ(store->GetWithDefault(key, "d"), json::Value("d"));
  }
}

// The message names the key, the expected type and the type actually found. The detail's Value
// holds the offending JSON value.
TEST_F(PluginConfigTest, InvalidTypeErrorNamesKeyAndTypes) {
  auto store = Open(R"({"answer": "yes"})");
  auto b = store->GetBool("answer");
  ASSERT_FALSE(b);
  EXPECT_THAT(b,
              FailsWith("plugin config: invalid type of value for key 'answer', expected type bool, but got string"));
  ASSERT_NE(Detail(b.error()), nullptr);
  EXPECT_EQ(Detail(b.error())->Value, json::Value("yes"));
}

// Slices convert element by element using the scalar rules, so "0x3" becomes 3. A single element
// that cannot convert fails the whole slice and reports the slice type. A missing key gives an
// empty slice or map without error. GetStringMapString turns scalars into strings but rejects a
// nested object, which GetStringMap returns as a raw value.
TEST_F(PluginConfigTest, ListAndMapConversions) {
  auto store = Open(R"({"mixed": [1, "2", "0x3"], "flags": [1, true], "words": ["a", 1.5, false],
    "nested": {"a": "x", "b": {"c": 1}}, "flat": {"a": 1, "b": true}, "scalar": 5})");
  EXPECT_EQ(*store->GetIntSlice("mixed"), (std::vector<std::int64_t>{1, 2, 3}));
  auto bad = store->GetIntSlice("flags");
  ASSERT_FALSE(bad);
  EXPECT_EQ(Detail(bad.error())->ExpectedType, "[]int");
  EXPECT_EQ(*store->GetStringSlice("words"), (std::vector<std::string>{"a", "1.5", "false"}));
  EXPECT_FALSE(store->GetFloatSlice("words"));
  EXPECT_TRUE(store->GetFloatSlice("missing")->empty());
  EXPECT_EQ(store->GetSlice("mixed")->size(), 3u);
  EXPECT_EQ(Detail(store->GetSlice("scalar").error())->ExpectedType, "[]interface{}");

  auto nested = store->GetStringMapString("nested");
  ASSERT_FALSE(nested);
  EXPECT_EQ(Detail(nested.error())->ExpectedType, "map[string]string");
  EXPECT_EQ(*store->GetStringMapString("flat"), (std::map<std::string, std::string>{{"a", "1"}, {"b", "true"}}));
  EXPECT_EQ(store->GetStringMap("nested")->at("b"), J(R"({"c": 1})"));
  EXPECT_EQ(Detail(store->GetStringMap("scalar").error())->ExpectedType, "map[string]interface{}");
  EXPECT_TRUE(store->GetStringMap("missing")->empty());
}

// Set accepts any JSON value even where a typed getter will later fail. The file is rewritten at
// once, with keys sorted at every depth, arrays kept in order, two-space indentation, and < and >
// escaped. Erase rewrites the file even for an absent key. After the file is deleted, Erase
// recreates it from memory, and fresh stores read that saved state.
TEST_F(PluginConfigTest, WritesAreSavedSortedAtOnce) {
  auto store = Open(R"({"b": 1, "a": {"z": 1, "y": 2}})");
  ASSERT_TRUE(store->Set("c", J(R"({"k2": "<v>", "k1": [2, 1]})")));
  EXPECT_FALSE(store->GetInt("c"));
  ASSERT_TRUE(store->Set("n", json::Value(42)));
  EXPECT_EQ(*store->GetInt("n"), 42);
  EXPECT_EQ(ReadFile(File()), R"({
  "a": {
    "y": 2,
    "z": 1
  },
  "b": 1,
  "c": {
    "k1": [
      2,
      1
    ],
    "k2": "\u003cv\u003e"
  },
  "n": 42
})");
  ASSERT_TRUE(store->Erase("nothing"));  // still rewrites the file
  fs::remove(File());
  ASSERT_TRUE(store->Erase("b"));
  EXPECT_FALSE(ReadFile(File()).empty());
  EXPECT_EQ(NewPluginConfig(Dir())->Exists("b"), false);
  EXPECT_EQ(*NewPluginConfig(Dir())->GetInt("n"), 42);
}

// Opening with "{}" and calling Exists creates the file before chmod makes it read-only at 0400.
// The unprivileged Set then fails to open the file for writing, but the new value stays readable
// in memory. Only "{}" remains on disk.
TEST_F(PluginConfigTest, SaveFailureKeepsValueInMemory) {
  Open("{}")->Exists("x");
  chmod(File().c_str(), 0400);
  pn::testing::AsUnprivileged(dir_.path(), [&] {
    auto store = NewPluginConfig(Dir());
    auto st = store->Set("k", json::Value("v"));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message().rfind("Unable to save plugin config: open ", 0), 0u) << st.error().message();
    EXPECT_EQ(*store->GetString("k"), "v");
  });
  EXPECT_EQ(ReadFile(File()), "{}");
}

// A directory in the file's place can be neither read nor replaced. The first Get therefore ends
// the program with status 2 and a message naming config.json.
TEST_F(PluginConfigTest, UnrepairableLoadEndsTheProgram) {
  fs::create_directories(File());  // a directory where the file should be
  auto store = Open();
  pn::ExitTrap trap;
  ::testing::internal::CaptureStderr();
  try {
    store->Get("x");
    ADD_FAILURE() << "no exit";
  } catch (const pn::ExitCalled& e) {
    EXPECT_EQ(e.status, 2);
  }
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("config.json"), std::string::npos);
}

}  // namespace
}  // namespace pn::shell
