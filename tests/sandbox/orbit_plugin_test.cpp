// `orbit plugin install|list|uninstall` and `orbit pn` through the
// installed plug-in, with small shell plug-ins that answer the metadata
// hand-shake well or badly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/json/parse.h"
#include "testing/process.h"

namespace pn::sandbox_test {
namespace {

using testing::ReadFile;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::ToolPath;
using testing::WriteFile;

// Other tests derive faulty metadata by replacing pieces of this text, so its exact characters
// matter. "push-notifications" is 18 characters and `"Name":"init"` is 13, the lengths passed to
// replace.
constexpr const char* kGoodMetadata =
    R"({"Name":"push-notifications","Aliases":null,"Version":{"Major":1,"Minor":2,"Build":3},)"
    R"("Namespaces":[{"ParentName":"","Name":"pn","Aliases":null,"Description":"d","Stage":""}],)"
    R"("Commands":[{"Namespace":"pn","Name":"init","Aliases":null},)"
    R"({"Namespace":"pn","Name":"message","Aliases":["ms"]}]})";

// Only the permission bits are kept. A failed stat gives 0, so a missing file can never pass a
// mode check.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// Names are sorted so comparisons do not depend on directory order. Through the error_code
// overload, a missing directory gives an empty list instead of throwing.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class OrbitPluginInstall : public ::testing::Test {
 protected:
  // A plug-in that answers "SendMetadata" with `metadata_script` (shell)
  // and echoes the words of any command.
  std::string MakePlugin(const std::string& name, const std::string& metadata_script) {
    // The script answers the hand-shake only when "SendMetadata" is its sole argument. Otherwise,
    // or when the metadata script does not exit, it prints "ran <its path>:" followed by each
    // argument in brackets.
    std::string path = dir_.File(name);
    WriteFile(path, "#!/bin/sh\nif [ \"$1\" = SendMetadata ] && [ $# -eq 1 ]; then\n" + metadata_script +
                        "\nfi\nprintf 'ran %s:' \"$0\"; printf ' [%s]' \"$@\"; echo\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  // The metadata goes into a file that the script cats, which avoids quoting JSON inside the shell
  // script. Each call overwrites the same plug-in file.
  std::string Good(const std::string& metadata = kGoodMetadata) {
    WriteFile(dir_.File("meta.json"), metadata);
    return MakePlugin("good-plugin", "cat '" + dir_.File("meta.json") + "'; exit 0");
  }
  // ORBIT_PLUGIN is removed so the installed plug-in is used. A one-second plug-in timeout makes
  // the hanging cases end quickly, within a 20-second limit for the whole run.
  RunResult Orbit(const std::vector<std::string>& args) {
    RunOptions o;
    o.env = {{"ORBIT_CONFIG_HOME", Home()}, {"ORBIT_PLUGIN", std::nullopt}, {"ORBIT_PLUGIN_TIMEOUT", "1"}};
    o.timeout_ms = 20000;
    return pn::testing::Run(ToolPath("orbit"), args, o);
  }
  std::string Home() const { return dir_.File("home"); }
  std::string Records() const { return Home() + "/plugins.json"; }

  TempDir dir_;
};

TEST_F(OrbitPluginInstall, InstallsRecordsRunsListsAndUninstalls) {
  // With nothing installed, `pn` exits 127 and points the user to the install command.
  auto none = Orbit({"pn", "init"});
  EXPECT_EQ(none.status, 127);
  EXPECT_NE(none.err.find("orbit plugin install"), std::string::npos) << none.err;

  auto installed = Orbit({"plugin", "install", Good()});
  ASSERT_EQ(installed.status, 0) << installed.err;
  EXPECT_NE(installed.out.find("push-notifications 1.2.3 installed: namespace pn, commands init, message (ms)"),
            std::string::npos)
      << installed.out;
  std::string exe = Home() + "/plugins/push-notifications/push-notifications";
  // Directories and the copied executable get 0700 and the records file gets 0600.
  EXPECT_EQ(ModeOf(Home() + "/plugins"), 0700u);
  EXPECT_EQ(ModeOf(Home() + "/plugins/push-notifications"), 0700u);
  EXPECT_EQ(ModeOf(exe), 0700u);
  EXPECT_EQ(ModeOf(Records()), 0600u);
  EXPECT_EQ(Entries(Home() + "/plugins"), std::vector<std::string>{"push-notifications"});  // no staging left
  auto doc = json::Parse(ReadFile(Records()));
  ASSERT_TRUE(doc) << ReadFile(Records());
  const json::Value& record = doc->find("Plugins")->items().at(0);
  EXPECT_EQ(record.find("Name")->text(), "push-notifications");
  EXPECT_EQ(record.find("Version")->text(), "1.2.3");
  EXPECT_EQ(record.find("Namespace")->text(), "pn");
  EXPECT_EQ(record.find("Commands")->items().at(1).find("Aliases")->items().at(0).text(), "ms");

  // The copy runs, not the file installed from.
  std::filesystem::remove(dir_.File("good-plugin"));
  // The output names the copy under the home, and the source file was just deleted, so the
  // installed copy is the one that ran.
  auto ran = Orbit({"pn", "message", "send", "--message", "a b"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "ran " + exe + ": [message] [send] [--message] [a b]\n");

  auto list = Orbit({"plugin", "list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("push-notifications   1.2.3       pn          init, message (ms)"), std::string::npos)
      << list.out;

  // Installing the same name again is refused unless -f is given.
  auto again = Orbit({"plugin", "install", Good()});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already installed"), std::string::npos) << again.err;
  EXPECT_EQ(Orbit({"plugin", "install", "-f", Good()}).status, 0);

  // Uninstalling removes the executable but leaves other files in the plug-in's directory.
  WriteFile(Home() + "/plugins/push-notifications/config.json", "{}");  // the plug-in's own settings
  auto removed = Orbit({"plugin", "uninstall", "push-notifications"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(Entries(Home() + "/plugins/push-notifications"), std::vector<std::string>{"config.json"});
  EXPECT_EQ(Orbit({"plugin", "list"}).out, "No plug-ins installed.\n");
  EXPECT_EQ(Orbit({"pn", "init"}).status, 127);
  EXPECT_EQ(Orbit({"plugin", "uninstall", "push-notifications"}).status, 1);
}

TEST_F(OrbitPluginInstall, RefusesUnreadableMetadataAndRecordsNothing) {
  struct Case {
    const char* what;
    std::string script;
    const char* reason;
  };
  std::string meta = kGoodMetadata;
  // Replaces the first occurrence of `from` in the good metadata. The text has no single quote, so
  // wrapping it in single quotes for printf is enough.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string m = meta;
    m.replace(m.find(from), from.size(), to);
    return "printf '%s' '" + m + "'; exit 0";
  };
  // "answers and stays" closes its output and then sleeps, so the answer is complete but the
  // process never ends. This gives a different reason than "hangs".
  const std::vector<Case> cases = {
      {"hangs", "sleep 30", "did not answer in time"},
      {"answers and stays", "printf '%s' '" + meta + "'; exec >&-; sleep 30", "did not end in time"},
      {"fails", "echo oops >&2; exit 3", "exit status 3"},
      {"not JSON", "echo 'Usage: tool [options]'; exit 0", "not JSON"},
      {"no name", with(R"("Name":"push-notifications",)", ""), "no Name"},
      {"name is a path", with(R"("push-notifications")", R"("../../evil")"), "cannot be used as a file name"},
      {"no namespace", with(R"("Name":"pn")", R"("Name":"")"), "no namespace"},
      {"hides a host command", with(R"("Name":"pn")", R"("Name":"login")"), "namespace \"login\""},
      {"no version", with(R"("Major":1,)", ""), "no valid Version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = Orbit({"plugin", "install", MakePlugin("bad", c.script)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("FAILED"), std::string::npos);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was installed"), std::string::npos) << r.err;
    // A refusal must leave no records file and no directory under plugins.
    EXPECT_FALSE(std::filesystem::exists(Records()));
    EXPECT_TRUE(Entries(Home() + "/plugins").empty());
  }
  // A path that does not exist and a directory are both refused.
  EXPECT_EQ(Orbit({"plugin", "install", dir_.File("missing")}).status, 1);
  EXPECT_EQ(Orbit({"plugin", "install", dir_.path()}).status, 1);
}

TEST_F(OrbitPluginInstall, ShowsOutsideTextWithItsControlCharactersEscaped) {
  // A title-setting sequence and a screen clear in the metadata's texts.
  std::string refused = kGoodMetadata;
  // The plug-in name gets a title-setting sequence, and that install is refused. The next metadata
  // puts a screen clear in a command name, and that install is accepted. In both cases ESC must
  // appear only as the text "\x1b".
  refused.replace(refused.find("push-notifications"), 18, R"(x\u001b]0;owned\u0007)");
  std::string accepted = kGoodMetadata;
  accepted.replace(accepted.find(R"("Name":"init")"), 13, R"("Name":"init\u001b[2J")");
  for (const std::string& metadata : {refused, accepted}) {
    auto r = Orbit({"plugin", "install", "-f", Good(metadata)});
    SCOPED_TRACE(metadata);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    EXPECT_NE((r.out + r.err).find("\\x1b"), std::string::npos) << r.out << r.err;
  }
  auto list = Orbit({"plugin", "list"});
  EXPECT_NE(list.out.find("init\\x1b[2J"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << list.out;
  // DEL and a C1 control (CSI) wherever the metadata is printed; the
  // metadata itself stays JSON, with them as escapes.
  std::string c1 = kGoodMetadata;
  // U+009B is sent in UTF-8 as the bytes C2 9B. It is checked in that form alongside DEL (0x7f).
  c1.replace(c1.find(R"("Name":"init")"), 13, R"("Name":"init\u009b2J\u007f")");
  ASSERT_EQ(Orbit({"plugin", "install", "-f", Good(c1)}).status, 0);
  for (const std::vector<std::string>& words : {std::vector<std::string>{"plugin", "list"}, {"plugin", "metadata"}}) {
    auto shown = Orbit(words);
    EXPECT_EQ(shown.status, 0) << words[1] << shown.err;
    EXPECT_EQ(shown.out.find("\xc2\x9b"), std::string::npos) << words[1] << shown.out;
    EXPECT_EQ(shown.out.find('\x7f'), std::string::npos) << words[1] << shown.out;
  }
  EXPECT_NE(Orbit({"plugin", "metadata"}).out.find(R"("Name":"init\u009b2J\u007f")"), std::string::npos);
  // A name typed on the command line is echoed with its controls escaped too.
  auto gone = Orbit({"plugin", "uninstall", "evil\x1b[2J"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.err.find("plug-in evil\\x1b[2J is not installed"), std::string::npos) << gone.err;
}

TEST_F(OrbitPluginInstall, NamespaceBelongsToOnePluginAndOrbitPluginWins) {
  ASSERT_EQ(Orbit({"plugin", "install", Good()}).status, 0);
  std::string other = kGoodMetadata;
  other.replace(other.find("push-notifications"), 18, "other-plugin");
  WriteFile(dir_.File("other.json"), other);
  // The other plug-in differs only in name, so it claims the same namespace pn.
  auto clash = Orbit({"plugin", "install", MakePlugin("other", "cat '" + dir_.File("other.json") + "'; exit 0")});
  EXPECT_EQ(clash.status, 1);
  EXPECT_NE(clash.err.find("namespace pn belongs to the installed plug-in push-notifications"), std::string::npos)
      << clash.err;

  // Its hand-shake would exit 1, yet setting ORBIT_PLUGIN runs it directly and the installed
  // plug-in is bypassed.
  std::string direct = MakePlugin("direct", "exit 1");
  RunOptions o;
  o.env = {{"ORBIT_CONFIG_HOME", Home()}, {"ORBIT_PLUGIN", direct}};
  auto r = pn::testing::Run(ToolPath("orbit"), {"pn", "init"}, o);
  EXPECT_EQ(r.out, "ran " + direct + ": [init]\n");
}

}  // namespace
}  // namespace pn::sandbox_test
