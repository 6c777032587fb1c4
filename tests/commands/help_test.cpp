// The command tree as the host starts it: help layout, parser errors, the
// metadata hand-shake, and arguments that must never crash the program.
#include <gtest/gtest.h>

#include "testing/process.h"

namespace pn::testing {
namespace {

// Runs the plug-in binary with a fixed environment and returns its exit status and both streams.
// The TempDir is static, so every call in this test binary shares one home folder, created on the
// first call. No run can read the user's own host configuration or a session that another test
// left behind.
RunResult Plugin(const std::vector<std::string>& args) {
  // No host configuration is needed for help and parser errors; keep the
  // run away from the user's own files.
  static TempDir home;
  RunOptions options;
  // Colour is switched off so the help texts can be compared byte for byte without escape codes.
  // PN_DOCS_URL sets the address that the send help must end with in SendHelp.
  options.env = {{"HOME", home.path()},
                 {"ORBIT_HOME", home.path()},
                 {"ORBIT_COLOR", "false"},
                 {"ZORVAN_COLOR", std::nullopt},
                 {"PN_DOCS_URL", "https://docs.example/pn"}};
  return Run(PluginPath(), args, options);
}

// The exact root usage. RootHelp compares it with stdout, and HelpCommand expects it on stderr
// after the unknown-topic notice. Command names are padded so that every description starts in the
// same column.
const char* kRootHelp =
    "NAME:\n"
    "  pn - Manage Orbit Push Notifications Service.\n"
    "\n"
    "USAGE:\n"
    "  orbit pn command [arguments...] [flags]\n"
    "\n"
    "COMMANDS:\n"
    "  init        Initialize the Orbit Push Notifications Service plug-in.\n"
    "  message     Manage Push Service message related operations.\n"
    "\n"
    "FLAGS:\n"
    "  -h, --help   help for pn\n"
    "\n"
    "Use \"orbit pn command --help\" for more information about a command.\n";

TEST(RootHelp, NoArgumentsAndHelpFlagPrintTheRootUsage) {
  // Four spellings must give identical text and status 0: no words at all, both help flags, and
  // the help command.
  for (auto args : {std::vector<std::string>{}, {"--help"}, {"-h"}, {"help"}}) {
    auto r = Plugin(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kRootHelp);
  }
}

TEST(MessageHelp, AliasListsSortedVisibleCommandsPaddedTo14) {
  // "ms" is the alias of message. A group given no subcommand prints its own help and succeeds.
  // Its commands are listed alphabetically and padded into one column, so the longest name,
  // send-in-bulk, keeps three spaces before its description.
  auto r = Plugin({"ms"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "NAME:\n"
            "  message - Manage Push Service message related operations.\n"
            "\n"
            "USAGE:\n"
            "  orbit pn message command [arguments...] [flags]\n"
            "\n"
            "ALIASES:\n"
            "  message, ms\n"
            "\n"
            "COMMANDS:\n"
            "  get            Get Message.\n"
            "  report         Report the delivery status of many messages.\n"
            "  send           Send message with different options.\n"
            "  send-in-bulk   Send Bulk Messages.\n"
            "\n"
            "FLAGS:\n"
            "  -h, --help               help for message\n"
            "      --instance NAME      Use the push service instance NAME for this command, instead of PN_INSTANCE or "
            "./config.json.\n"
            "      --output json          Choose an output format - can be json, or yaml. By default output format is "
            "tabular.\n"
            "      --query expression   A JMESPath expression that selects what is printed, for example messageId or "
            "message.alert.\n"
            "\n"
            "Use \"orbit pn message command --help\" for more information about a command.\n");
  // The alias, the full name and the help command must all render the same text, so the literal is
  // checked only once, on the alias run.
  EXPECT_EQ(Plugin({"message"}).out, r.out);
  EXPECT_EQ(Plugin({"help", "message"}).out, r.out);
}

TEST(SendHelp, ShowsGlobalFlagsAndTheDocumentationAddress) {
  auto r = Plugin({"message", "send", "--help"});
  EXPECT_EQ(r.status, 0);
  // In a subcommand's help, the flags inherited from the message group appear under GLOBAL FLAGS.
  // The footer ends with the PN_DOCS_URL value that Plugin sets.
  EXPECT_EQ(r.out,
            "NAME:\n"
            "  send - Send message with different options.\n"
            "\n"
            "USAGE:\n"
            "  orbit pn message send --message MESSAGE [--settings SETTINGS] [--target TARGET] [--output FORMAT]\n"
            "\n"
            "FLAGS:\n"
            "      --dry-run           Check everything and print what would be sent, without sending it.\n"
            "  -h, --help              help for send\n"
            "      --message string    Details of the content of the notification message in JSON string format.\n"
            "      --settings string   Additional properties that can be configured for the notification in JSON "
            "string format.\n"
            "      --target string     An optional target for the message in JSON string format. Specify one of the "
            "target parameters to choose the recipients of the notification. If no target is specified, a broadcast "
            "notification will be sent to all the registered devices.\n"
            "\n"
            "GLOBAL FLAGS:\n"
            "        --instance NAME      Use the push service instance NAME for this command, instead of PN_INSTANCE "
            "or ./config.json.\n"
            "      --output json          Choose an output format - can be json, or yaml. By default output format "
            "is tabular.\n"
            "      --query expression   A JMESPath expression that selects what is printed, for example messageId or "
            "message.alert.\n"
            "\n"
            "For more information on supported flag values and format please visit https://docs.example/pn\n");
  // The root has no inherited flags, so its help must have no GLOBAL FLAGS section at all.
  EXPECT_EQ(Plugin({"--help"}).out.find("GLOBAL FLAGS"), std::string::npos);
}

TEST(SendHelp, QueryFlagIsTranslated) {
  TempDir home;
  RunOptions options;
  // This test does not use Plugin: it has its own home and a German LC_ALL, so the locale selects
  // the translated flag texts. Only substrings are checked, because just these lines are under
  // test.
  options.env = {{"HOME", home.path()}, {"ORBIT_COLOR", "false"}, {"LC_ALL", "de_DE.UTF-8"}};
  auto r = testing::Run(PluginPath(), {"message", "send", "--help"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--query Ausdruck   Ein JMESPath-Ausdruck, der auswählt"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--dry-run           Alles prüfen und ausgeben"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--instance NAME    Die Push-Service-Instanz NAME für diesen Befehl"), std::string::npos)
      << r.out;
  // init has its own --instance description, different from the message group's, so it is checked
  // in a separate run.
  auto init = testing::Run(PluginPath(), {"init", "--help"}, options);
  EXPECT_NE(init.out.find("--instance NAME   Die Push-Service-Instanz NAME ohne Rückfrage auswählen."),
            std::string::npos)
      << init.out;
}

TEST(ParserErrors, PrintOnTheErrorStreamThenFail) {
  // Each case holds the arguments, the exact start of stderr, and the message expected between
  // "FAILED" and a blank line. An empty message means only "FAILED\n" itself is searched for.
  struct Case {
    std::vector<std::string> args;
    std::string err_prefix;
    std::string message;
  };
  // The cases cover the following. A word with no near match gets only the usage hint. Near misses
  // such as "mesage" or "in" get a "Did you mean this?" block. The metadata call in lower case, or
  // followed by an argument, is an ordinary unknown command. Flag errors print help after the
  // error line.
  const Case cases[] = {
      {{"nope"},
       "Error: unknown command \"nope\" for \"pn\"\nRun 'pn --help' for usage.\n",
       "unknown command \"nope\" for \"pn\""},
      {{"sendmetadata"}, "Error: unknown command \"sendmetadata\" for \"pn\"\n", ""},
      {{"SendMetadata", "x"}, "Error: unknown command \"SendMetadata\" for \"pn\"\n", ""},
      {{"mesage"},
       "Error: unknown command \"mesage\" for \"pn\"\n\nDid you mean this?\n\tmessage\n\nRun 'pn --help' for usage.\n",
       ""},
      {{"in"}, "Error: unknown command \"in\" for \"pn\"\n\nDid you mean this?\n\tinit\n\n", ""},
      {{"--x"}, "Error: unknown flag: --x\nNAME:\n  pn - ", "unknown flag: --x"},
      // A word after the message group that names none of its commands.
      {{"message", "sned"},
       "Error: unknown command \"sned\" for \"pn message\"\n\nDid you mean this?\n\tsend\n\nRun 'pn message --help' "
       "for usage.\n",
       "unknown command \"sned\" for \"pn message\""},
      {{"ms", "--output", "json", "nope"},
       "Error: unknown command \"nope\" for \"pn message\"\nRun 'pn message --help' for usage.\n",
       ""},
      {{"message", "send"}, "Error: required flag(s) \"message\" not set\nNAME:\n  send", ""},
      {{"message", "get", "--message_id"}, "Error: flag needs an argument: --message_id\n", ""},
      {{"message", "send", "--settings", "{}"}, "Error: required flag(s) \"message\" not set\n", ""},
  };
  for (const auto& c : cases) {
    auto r = Plugin(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    // Every parser error must leave stdout empty and exit with 1; all output goes to stderr.
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(r.err.substr(0, c.err_prefix.size()), c.err_prefix) << r.err;
    // For {"nope"} the text searched for is "FAILED\nunknown command \"nope\" for \"pn\"\n\n". For
    // the cases with an empty message it is just "FAILED\n".
    std::string failed = "FAILED\n" + (c.message.empty() ? "" : c.message + "\n\n");
    EXPECT_NE(r.err.find(failed), std::string::npos) << r.err;
  }
}

TEST(HelpCommand, UnknownTopicPrintsNoticeAndRootUsage) {
  auto r = Plugin({"help", "nope", "x"});
  EXPECT_EQ(r.status, 0);
  // An unknown help topic still exits with 0. The notice lists every extra word in brackets and is
  // followed on stderr by the full root usage.
  EXPECT_EQ(r.err, std::string("Unknown help topic [`nope` `x`]\n") + kRootHelp);
}

TEST(Metadata, ExactCompactJsonWithoutNewline) {
  // SendMetadata is the host's hand-shake call. Its reply must match byte for byte as compact JSON
  // with no trailing newline, and stderr must stay empty.
  auto r = Plugin({"SendMetadata"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, R"({"Name":"push-notifications","Aliases":null,"Version":{"Major":1,"Minor":0,"Build":0},)"
                   R"("MinCliVersion":{"Major":0,"Minor":0,"Build":1},"Namespaces":[{"ParentName":"","Name":"pn",)"
                   R"("Aliases":null,"Description":"Interact with Orbit Push Notifications service.","Stage":""}],)"
                   R"("Commands":[{"Namespace":"pn","Name":"help","Alias":"","Aliases":null,)"
                   R"("Description":"Help about any command","Usage":"help [command]","Flags":null,"Hidden":false,)"
                   R"("Stage":""},{"Namespace":"pn","Name":"init","Alias":"","Aliases":null,)"
                   R"("Description":"Initialize the Orbit Push Notifications Service plug-in.","Usage":"init",)"
                   R"("Flags":null,"Hidden":false,"Stage":""},{"Namespace":"pn","Name":"message","Alias":"",)"
                   R"("Aliases":["ms"],"Description":"Manage Push Service message related operations.",)"
                   R"("Usage":"message command [arguments...]","Flags":null,"Hidden":false,"Stage":""}],)"
                   R"("SDKVersion":{"Major":0,"Minor":3,"Build":0},"DelegateBashCompletion":false})");
}

TEST(Robustness, OddArgumentsNeverCrash) {
  // The inputs include empty words, a 100000-character word, bytes that are not valid UTF-8,
  // control characters, bare dashes, flags missing their values, and words after "--".
  const std::vector<std::vector<std::string>> cases = {
      {""},
      {"", ""},
      {std::string(100000, 'a')},
      {"\xff\xfe", "--\xff"},
      {"-"},
      {"--"},
      {"---x"},
      {"--=x"},
      {"-h=maybe"},
      {"message", "send", "--message"},
      {"message", "--output"},
      {"help", "", "\x01"},
      {"message", "send", "--", "--message", "x"},
  };
  for (const auto& args : cases) {
    auto r = Plugin(args);
    // Only a clean exit with 0 or 1 and no timeout is required. Any other status, such as one
    // caused by a signal, fails the case and shows the first 300 characters of stderr.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.err.substr(0, 300);
    EXPECT_FALSE(r.timed_out);
  }
}

}  // namespace
}  // namespace pn::testing
