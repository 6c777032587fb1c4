// init against the platform stand-in: which instances are offered, what is
// written to ./config.json, and that a failure never costs the previous
// selection.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/exit.h"
#include "commands/pushservicev1/init.h"
#include "commands/pushservicev1/instance_file.h"
#include "output/utilities.h"
#include "service_fixture_test.h"
#include "testing/mounts.h"

namespace pn::commands::pushservicev1 {
namespace {

using namespace fixture;

// Exit status and captured streams of one in-process init run; status stays 0 unless an exit is
// caught.
struct InitRun {
  int status = 0;
  std::string out, err;
};

// Runs RunInit in process with answers as its input and the session that PlatformSession put into
// the environment. An empty instance means the prompt decides.
InitRun Init(const std::string& answers, const std::string& instance = "") {
  std::istringstream in(answers);
  std::ostringstream out, err;
  InitRun run;
  // The trap is in scope for the whole run. An exit requested by HandleError arrives here as
  // ExitCalled with its status instead of ending the test binary.
  ExitTrap trap;
  // Failures are printed as the command's action prints them.
  output::Utils utils(terminal::NewUI(in, out, err));
  try {
    utils.HandleError(RunInit(in, out, err, Session::FromEnvironment(), instance));
  } catch (const ExitCalled& e) {
    run.status = e.status;
  }
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The selection written before runs that must not change it; afterwards the file is compared with
// it byte for byte.
const char* kOldFile = "{\n  \"instance_name\": \"previous\"\n}";

TEST(Init, SeveralInstancesAreOfferedInListingOrder) {
  PlatformSession session;
  ScopedWorkDir dir;
  std::size_t before = RequestCount();
  // The first answer, 4, is outside the three choices, so the list is shown again. The second
  // answer, 3, picks PUSH-A. Names are shown as listed, duplicates included.
  InitRun run = Init("4\n3\n");
  EXPECT_EQ(run.status, 0) << run.err;
  // Only push instances of us-south; "capital" has "Push" in its CRN only.
  EXPECT_EQ(run.out,
            "Initializing Orbit Push Notifications Service plug-in...\n"
            "\n"
            "Select a push instance:\n1. push-a\n2. push-a\n3. PUSH-A\nEnter a number> 4\n"
            "Please enter a number between 1 to 3.\n"
            "Select a push instance:\n1. push-a\n2. push-a\n3. PUSH-A\nEnter a number> 3\n"
            "OK\n"
            "Push instance 'PUSH-A' was selected.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(testing::ReadFile(dir.File("config.json")), "{\n  \"instance_name\": \"PUSH-A\"\n}");
  // Exactly one listing request is made, and it carries the user's token.
  auto requests = RequestsSince(before);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Line(requests[0]), "GET /v2/resource_instances?type=service_instance");
  EXPECT_EQ(Text(*requests[0].find("headers"), "Authorization"), UserToken());
}

TEST(Init, OneInstanceIsTakenWithoutAskingAndNoneSelectsNothing) {
  PlatformSession session;
  // eu-gb has a single push instance here. It is taken with no input and no list, and it
  // overwrites the old file. LoadFromConfig then reads the new name back.
  session.env().Set("REGION", "eu-gb");
  {
    ScopedWorkDir dir;
    testing::WriteFile(dir.File("config.json"), kOldFile);
    InitRun run = Init("");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "Initializing Orbit Push Notifications Service plug-in...\nOK\nPush instance 'push-london' was selected.\n");
    EXPECT_EQ(testing::ReadFile(dir.File("config.json")), "{\n  \"instance_name\": \"push-london\"\n}");
    EXPECT_EQ(LoadFromConfig(kInstanceNameKey, std::cout), "push-london");
  }
  // No push instance in the region: nothing is selected, the file stays.
  session.env().Set("REGION", "nowhere");
  ScopedWorkDir dir;
  testing::WriteFile(dir.File("config.json"), kOldFile);
  InitRun run = Init("");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "FAILED\nNo push service instance in region nowhere.\n\n");
  EXPECT_EQ(run.out.find("OK"), std::string::npos);
  EXPECT_EQ(testing::ReadFile(dir.File("config.json")), kOldFile);
}

TEST(Init, SelectionShowsTheNameInTheEntityColour) {
  PlatformSession session("", "eu-gb");
  ScopedWorkDir dir;
  // Colours are on only around the run and while the expected text is built. The EXPECT_NE proves
  // that colouring changes the text, so the later search is meaningful.
  terminal::SetColorsEnabled(true);
  std::string coloured = terminal::EntityNameColor("push-london");
  InitRun run = Init("");
  terminal::SetColorsEnabled(false);
  EXPECT_NE(coloured, "push-london");
  EXPECT_NE(run.out.find("Push instance '" + coloured + "' was selected.\n"), std::string::npos) << run.out;
}

TEST(Init, FailuresKeepThePreviousSelection) {
  PlatformSession session;
  struct Case {
    std::string what, endpoint, token, answers, err_start;
  } cases[] = {
      {"prompt input ends", Platform().url(), UserToken(), "2", "FAILED\nCould not read from input: "},
      {"controller unreachable", ClosedEndpoint(), UserToken(), "1\n", "FAILED\nA server error occurred. \n"},
      {"controller refuses", Platform().url(), "Bearer expired", "1\n",
       "FAILED\nA server error occurred. \nthe resource controller answered 401 Unauthorized: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.env().Set("API_ENDPOINT", c.endpoint);
    session.env().Set("IAM_TOKEN", c.token);
    ScopedWorkDir dir;
    testing::WriteFile(dir.File("config.json"), kOldFile);
    CaptureStream stderr_text(std::cerr);
    InitRun run = Init(c.answers);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with(c.err_start)) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n\n")) << run.err;
    EXPECT_EQ(run.out.find("OK"), std::string::npos);
    EXPECT_EQ(testing::ReadFile(dir.File("config.json")), kOldFile);
    // The folder must still hold exactly one entry, config.json, so no temporary or partial file
    // is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

TEST(Init, UnwritableFileFailsWithTheServerErrorMessage) {
  PlatformSession session("", "eu-gb");
  {
    // A folder in the file's place is not read, let alone replaced.
    ScopedWorkDir dir;
    // A folder named config.json makes init fail before any request, since RequestCount is
    // unchanged. The folder itself stays as it is.
    std::filesystem::create_directory(dir.File("config.json"));
    std::size_t before = RequestCount();
    InitRun run = Init("");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("FAILED\n")) << run.err;
    EXPECT_NE(run.err.find("./config.json"), std::string::npos) << run.err;
    EXPECT_EQ(RequestCount(), before);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("config.json")));
  }
  ScopedWorkDir dir;
  testing::WriteFile(dir.File("config.json"), kOldFile);
  testing::ReadOnlyFolder read_only(dir.path());
  // Some environments cannot mount a folder read-only; the test is skipped there instead of
  // failing.
  if (!read_only.ok()) GTEST_SKIP() << "cannot make a folder read-only here";
  // Into the folder again, through the read-only mount, and out before it goes.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  InitRun run = Init("");
  // The working folder moves to "/" right after the run, before read_only and dir are destroyed in
  // reverse order of declaration.
  ASSERT_EQ(::chdir("/"), 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("FAILED\nA server error occurred. \n")) << run.err;
  EXPECT_TRUE(run.err.ends_with(" \nTry again later. If the problem continues, contact Orbit Support.\n\n")) << run.err;
  EXPECT_EQ(testing::ReadFile(dir.File("config.json")), kOldFile);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Init, EachFolderKeepsItsOwnSelection) {
  PlatformSession session("", "eu-gb");
  ScopedWorkDir first;
  // With one eu-gb instance, the first folder's run needs no answer. The inner folder then picks
  // PUSH-A in us-south, and the first folder's file stays unchanged.
  ASSERT_EQ(Init("").status, 0);
  {
    session.env().Set("REGION", "us-south");
    ScopedWorkDir second;
    ASSERT_EQ(Init("3\n").status, 0);
    EXPECT_EQ(testing::ReadFile(second.File("config.json")), "{\n  \"instance_name\": \"PUSH-A\"\n}");
  }
  EXPECT_EQ(testing::ReadFile(first.File("config.json")), "{\n  \"instance_name\": \"push-london\"\n}");
}

TEST(CreateFile, CreatesOnlyWhenMissing) {
  ScopedWorkDir dir;
  // CreateFile makes an empty file, leaves an existing file's content alone, and quietly does
  // nothing when the parent folder is missing.
  CreateFile(dir.File("new.json"));
  EXPECT_EQ(testing::ReadFile(dir.File("new.json")), "");
  testing::WriteFile(dir.File("kept.json"), "content");
  CreateFile(dir.File("kept.json"));
  EXPECT_EQ(testing::ReadFile(dir.File("kept.json")), "content");
  CreateFile(dir.File("missing/new.json"));  // errors are ignored
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(PromptForChoices, IndexOfTheFirstEqualChoice) {
  std::istringstream in("2\n");
  std::ostringstream out, err;
  auto ui = terminal::NewUI(in, out, err);
  // Choices are compared by value, so answering 2 for a repeated "a" returns the 0-based index of
  // the first equal entry.
  auto index = promptForChoices(*ui, "Pick:", {"a", "a", "b"}, true);
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, 0);  // the second "a" is equal to the first
  EXPECT_EQ(out.str(), "\nPick:\n1. a\n2. a\n3. b\nEnter a number> 2\n");

  std::istringstream empty("");
  auto closed = terminal::NewUI(empty, out, err);
  // A stream with no answer at all yields an empty optional instead of an index.
  EXPECT_FALSE(promptForChoices(*closed, "Pick:", {"a"}, true));
}

}  // namespace
}  // namespace pn::commands::pushservicev1
