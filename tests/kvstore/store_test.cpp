// The instance file store: which file is found, how keys compare, what a
// failed read says, and the exact bytes written.
#include "kvstore/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/process.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::kvstore {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The store looks for files named "config", with any supported extension, only in the temporary
// folder.
Store At(const TempDir& dir) {
  Store store;
  store.SetConfigName("config");
  store.AddConfigPath(dir.path());
  return store;
}

// Names are sorted so comparisons do not depend on directory order. The write tests use this to
// show that nothing besides the target file remains.
std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Extensions are paired with their readers: yaml and yml, properties, props and prop, dotenv and
// env. Key case varies between rows, and the lookup by upper-case name still finds each one.
TEST(StoreSearch, EachFormatIsReadFromItsExtension) {
  struct Case {
    std::string ext, text;
  } cases[] = {
      {"json", R"({"instance_name": "push-demo"})"}, {"toml", "instance_name = \"push-demo\"\n"},
      {"yaml", "instance_name: push-demo\n"},        {"yml", "INSTANCE_NAME: 'push-demo'\n"},
      {"properties", "instance_name=push-demo\n"},   {"props", "instance_name: push-demo\n"},
      {"prop", "instance_name push-demo\n"},         {"hcl", "instance_name = \"push-demo\"\n"},
      {"dotenv", "INSTANCE_NAME=push-demo\n"},       {"env", "export INSTANCE_NAME=\"push-demo\"\n"},
      {"ini", "instance_name = push-demo\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    TempDir dir;
    WriteFile(dir.File("config." + c.ext), c.text);
    Store store = At(dir);
    // ReadInConfig is called a second time in the message only when the assertion fails, to print
    // its error.
    ASSERT_TRUE(store.ReadInConfig()) << store.ReadInConfig().error().message();
    EXPECT_EQ(store.ConfigFileUsed(), dir.File("config." + c.ext));
    EXPECT_EQ(store.GetString("INSTANCE_NAME"), "push-demo");
  }
}

// With ini and yaml present, a folder named config.json and a FIFO named config.toml, yaml wins
// over ini. Once config.toml is a regular file it wins over yaml, so toml is searched before yaml
// and yaml before ini.
TEST(StoreSearch, FirstExistingExtensionWinsAndFoldersAreSkipped) {
  TempDir dir;
  WriteFile(dir.File("config.ini"), "instance_name = from-ini\n");
  WriteFile(dir.File("config.yaml"), "instance_name: from-yaml\n");
  std::filesystem::create_directory(dir.File("config.json"));     // not a file: passed over
  // Opening a FIFO for reading blocks until a writer appears, so the search has to pass over
  // entries that are not regular files.
  ASSERT_EQ(::mkfifo(dir.File("config.toml").c_str(), 0600), 0);  // would block a reader
  Store store = At(dir);
  ASSERT_TRUE(store.ReadInConfig());
  EXPECT_EQ(store.GetString("instance_name"), "from-yaml");

  // The FIFO is removed first so that a regular file takes its place.
  std::filesystem::remove(dir.File("config.toml"));
  WriteFile(dir.File("config.toml"), "instance_name = 'from-toml'\n");
  Store again = At(dir);
  ASSERT_TRUE(again.ReadInConfig());
  EXPECT_EQ(again.GetString("instance_name"), "from-toml");
}

TEST(StoreSearch, KeysCompareWithoutLetterCase) {
  TempDir dir;
  WriteFile(dir.File("config.json"), R"({"INSTANCE_NAME": "Upper", "Nested": {"Inner_Key": true}})");
  Store store = At(dir);
  ASSERT_TRUE(store.ReadInConfig());
  EXPECT_EQ(store.GetString("instance_name"), "Upper");
  EXPECT_EQ(store.GetString("Instance_Name"), "Upper");
  // Nested keys are reached with dots, and the boolean comes back as its text "true".
  EXPECT_EQ(store.GetString("nested.inner_key"), "true");
  // The value keeps its case; only keys are folded.
  EXPECT_NE(store.GetString("instance_name"), "upper");
}

// The message names the config name and the folder's canonical path in brackets. After a failed
// read, lookups give "".
TEST(StoreSearch, MissingFileNamesTheNameAndFolder) {
  TempDir dir;
  Store store = At(dir);
  auto read = store.ReadInConfig();
  ASSERT_FALSE(read);
  EXPECT_THAT(read, FailsWith("Config File \"config\" Not Found in \"[" +
                              std::filesystem::canonical(dir.path()).string() + "]\""));
  EXPECT_EQ(store.GetString("instance_name"), "");
}

TEST(StoreSearch, UnparsableFilesFailWithTheReason) {
  struct Case {
    std::string ext, text;
  } cases[] = {
      {"json", ""},
      {"json", "[\"push-demo\"]"},
      {"json", "{\"instance_name\": "},
      {"json", std::string("\x00\x01\xff", 3)},
      {"yaml", "- a\n- b\n"},
      {"yaml", "instance_name: [unclosed\n"},
      {"toml", "instance_name = \n"},
      {"hcl", "instance_name = \"open\n"},
      {"env", "not a pair\n"},
      {"ini", "[section\n"},
      {"properties", "key=\\u12\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext + ": " + c.text);
    TempDir dir;
    WriteFile(dir.File("config." + c.ext), c.text);
    Store store = At(dir);
    auto read = store.ReadInConfig();
    ASSERT_FALSE(read);
    EXPECT_THAT(read, FailsWith(::testing::StartsWith("While parsing config: "))) << read.error().message();
    EXPECT_GT(read.error().message().size(), std::string("While parsing config: ").size());
  }
}

// GetString gives text for scalars: quoted '007' keeps its zeros, True becomes "true" and ~ gives
// "". Lists and maps give "", while their members stay reachable by dotted key.
TEST(StoreValues, TextsOfScalarsAndNothingForContainers) {
  TempDir dir;
  WriteFile(dir.File("config.yaml"),
            "text: '007'\nnumber: 42\nyes_text: \"true\"\nflag: True\nnothing: ~\nlist: [a]\nmap: {a: b}\n");
  Store store = At(dir);
  ASSERT_TRUE(store.ReadInConfig());
  EXPECT_EQ(store.GetString("text"), "007");
  EXPECT_EQ(store.GetString("number"), "42");
  EXPECT_EQ(store.GetString("yes_text"), "true");
  EXPECT_EQ(store.GetString("flag"), "true");
  EXPECT_EQ(store.GetString("nothing"), "");
  EXPECT_EQ(store.GetString("list"), "");
  EXPECT_EQ(store.GetString("map"), "");
  EXPECT_EQ(store.GetString("map.a"), "b");
  EXPECT_EQ(store.GetString("absent"), "");
}

TEST(StoreWrite, WritesLowerCaseKeysSortedIndentedWithoutFinalLineBreak) {
  TempDir dir;
  Store store;
  store.Set("INSTANCE_NAME", json::Value("push <demo> & co"));
  store.Set("Another", json::Value("x"));
  ASSERT_TRUE(store.WriteConfigAs(dir.File("config.json")));
  EXPECT_EQ(ReadFile(dir.File("config.json")),
            "{\n  \"another\": \"x\",\n  \"instance_name\": \"push \\u003cdemo\\u003e \\u0026 co\"\n}");

  // Reads back to the same value, and no temporary file is left behind.
  Store back = At(dir);
  ASSERT_TRUE(back.ReadInConfig());
  EXPECT_EQ(back.GetString("instance_name"), "push <demo> & co");
  // Only config.json is left, so nothing else created during the write remains.
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"config.json"});
}

// An empty value is still written as "" rather than left out.
TEST(StoreWrite, EmptyNameIsWrittenAsEmptyText) {
  TempDir dir;
  Store store;
  store.Set("INSTANCE_NAME", json::Value(""));
  ASSERT_TRUE(store.WriteConfigAs(dir.File("config.json")));
  EXPECT_EQ(ReadFile(dir.File("config.json")), "{\n  \"instance_name\": \"\"\n}");
}

// The expected 0644 is the default file mode 0666 with the 022 mask taken away.
TEST(StoreWrite, NewFileModeFollowsTheCreationMask) {
  TempDir dir;
  // umask applies to the whole process, so the old mask is restored right after the write, before
  // any assertion can return early.
  mode_t old = ::umask(022);
  Store store;
  store.Set("instance_name", json::Value("a"));
  auto written = store.WriteConfigAs(dir.File("config.json"));
  ::umask(old);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(StoreWrite, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  WriteFile(dir.File("config.json"), "{\n  \"instance_name\": \"old\"\n}");
  Store store;
  store.Set("instance_name", json::Value("new"));

  // A folder without write permission: the new file cannot be created.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  auto written = store.WriteConfigAs(dir.File("config.json"));
  ::chmod(dir.path().c_str(), 0700);
  // Root is not stopped by the folder's permission bits, so the failure checks run only for other
  // users.
  if (::geteuid() != 0) {
    ASSERT_FALSE(written);
    EXPECT_THAT(written, FailsWith(::testing::HasSubstr("config.json"))) << written.error().message();
    EXPECT_EQ(ReadFile(dir.File("config.json")), "{\n  \"instance_name\": \"old\"\n}");
  }
  // Writing into a missing folder and writing as .yaml both fail, and neither leaves a new entry
  // behind.
  EXPECT_FALSE(store.WriteConfigAs(dir.File("missing-folder/config.json")));
  EXPECT_FALSE(store.WriteConfigAs(dir.File("config.yaml")));
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"config.json"});
}

// The new file drops "other" and keeps no trailing bytes from the longer old text.
TEST(StoreWrite, ReplacesAnExistingFileWhole) {
  TempDir dir;
  WriteFile(dir.File("config.json"), R"({"instance_name": "a much longer old name", "other": 1})");
  Store store;
  store.Set("instance_name", json::Value("b"));
  ASSERT_TRUE(store.WriteConfigAs(dir.File("config.json")));
  EXPECT_EQ(ReadFile(dir.File("config.json")), "{\n  \"instance_name\": \"b\"\n}");
}

}  // namespace
}  // namespace pn::kvstore
