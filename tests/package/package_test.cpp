// The plug-in as users get it: the packages cpack makes from the release
// build, unpacked the way dpkg does, registered with the host tool and run
// through it against the platform stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "commands/message_e2e_fixture.h"
#include "testing/process.h"

namespace pn::testing {
namespace {

namespace fs = std::filesystem;

// The release build folder: PN_RELEASE_BUILD_DIR (set by scripts/test),
// else build-release in the source folder.
std::string ReleaseDir() {
  // A set but empty variable counts as unset.
  const char* dir = std::getenv("PN_RELEASE_BUILD_DIR");
  return dir && *dir ? dir : SourceDir() + "/build-release";
}

// The 90-second timeout replaces any the caller set. A nonzero exit adds a non-fatal failure with
// both outputs, and the result is still returned so the test goes on.
RunResult Must(const std::string& program, const std::vector<std::string>& args, RunOptions options = {}) {
  options.timeout_ms = 90000;
  RunResult r = Run(program, args, options);
  if (r.status != 0) ADD_FAILURE() << program << " failed (" << r.status << "): " << r.out << r.err;
  return r;
}

std::string Only(const std::string& dir, const std::string& suffix) {
  // Returns the first entry whose path ends with the suffix. Directory order is unspecified, so a
  // folder is expected to hold one such file.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().string().ends_with(suffix)) return e.path().string();
  ADD_FAILURE() << "no *" << suffix << " in " << dir;
  return "";
}

class Package : public ::testing::Test {
 protected:
  // dirs_ outlives single tests, so each cpack run is shared by the whole suite and removed only
  // here.
  static void TearDownTestSuite() {
    delete dirs_;
    dirs_ = nullptr;
  }
  void SetUp() override {
    // Both the cpack configuration and the built program must exist before any test can package.
    if (!fs::exists(ReleaseDir() + "/CPackConfig.cmake") || !fs::exists(ReleaseDir() + "/push-notifications")) {
      // scripts/test names the release tree it built: then a missing one is a fault, not a reason to pass.
      if (const char* named = std::getenv("PN_RELEASE_BUILD_DIR"); named && *named)
        FAIL() << "no release build in " << ReleaseDir() << ", though PN_RELEASE_BUILD_DIR names it";
      GTEST_SKIP() << "no release build in " << ReleaseDir() << " (scripts/test makes one)";
    }
    if (!dirs_) dirs_ = new TempDir;
  }
  // The packages of one cpack run into its own folder, made on first use.
  static std::string Made(const std::string& run, const std::string& suffix) {
    // The folder is named by the run, so "one" and "two" are separate cpack runs, and each is made
    // only once.
    std::string dir = dirs_->File(run);
    if (!fs::exists(dir))
      Must("sh",
           {"-c", "umask 022 && exec cpack --config \"$1/CPackConfig.cmake\" -B \"$2\"", "sh", ReleaseDir(), dir});
    return Only(dir, suffix);
  }
  static std::string Deb(const std::string& run = "one") { return Made(run, ".deb"); }
  static std::string Tarball(const std::string& run = "one") { return Made(run, ".tar.gz"); }

  static TempDir* dirs_;
};
TempDir* Package::dirs_ = nullptr;

// "YYYY-MM-DD HH:MM:SS" of the last commit, in UTC.
std::string CommitTime() {
  // The commit time comes as epoch seconds from git and is formatted in UTC by date. The output
  // ends with a newline, which callers drop.
  return Must("sh", {"-c", "date -u -d @$(git -C \"$1\" log -1 --format=%ct) '+%F %T'", "sh", SourceDir()}).out;
}

TEST_F(Package, TwoRunsGiveTheSameBytesAndHoldTheStrippedPluginAlone) {
  // Two separate cpack runs must give identical bytes, for both the Debian package and the
  // tarball.
  EXPECT_EQ(ReadFile(Deb("one")), ReadFile(Deb("two")));
  EXPECT_EQ(ReadFile(Tarball("one")), ReadFile(Tarball("two")));

  std::string deb = Must("dpkg-deb", {"--contents", Deb()}).out;
  EXPECT_NE(deb.find("root/root"), std::string::npos) << deb;
  EXPECT_EQ(deb.find("/tests"), std::string::npos) << deb;
  std::string names = Must("sh", {"-c", "dpkg-deb --contents \"$1\" | awk '{print $1, $6}'", "sh", Deb()}).out;
  EXPECT_EQ(names, "drwxr-xr-x ./usr/\ndrwxr-xr-x ./usr/bin/\n-rwxr-xr-x ./usr/bin/push-notifications\n");
  std::string tar = Must("tar", {"--list", "--numeric-owner", "--verbose", "--file", Tarball()}).out;
  EXPECT_NE(tar.find("0/0"), std::string::npos) << tar;
  EXPECT_NE(tar.find("-linux-x86_64/bin/push-notifications\n"), std::string::npos) << tar;
  // The tarball's listing has two lines: a directory entry and the program.
  EXPECT_EQ(std::count(tar.begin(), tar.end(), '\n'), 2) << tar;

  // Every member carries the last commit's time.
  std::string stamp = CommitTime();
  // Drops the newline at the end of date's output.
  stamp.pop_back();
  for (const std::string& listing :
       {Must("sh", {"-c", "TZ=UTC tar -tvf \"$1\" --full-time", "sh", Tarball()}).out,
        Must("sh", {"-c", "dpkg-deb --fsys-tarfile \"$1\" | TZ=UTC tar -tv --full-time", "sh", Deb()}).out})
    for (std::size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
      EXPECT_NE(listing.substr(at, end - at).find(stamp), std::string::npos) << listing;

  TempDir root;
  // readelf must not find a symbol table or DWARF info in the extracted program.
  Must("tar", {"--extract", "--file", Tarball(), "--directory", root.path()});
  std::string sections =
      Must("sh", {"-c", "readelf --sections \"$1\"/*/bin/push-notifications", "sh", root.path()}).out;
  EXPECT_EQ(sections.find(".symtab"), std::string::npos) << "not stripped";
  EXPECT_EQ(sections.find(".debug_info"), std::string::npos) << "not stripped";
}

TEST_F(Package, PluginFromTheDebianPackageRegistersAndRunsThroughTheHost) {
  TempDir root;
  // dpkg-deb -x unpacks the files without running any package scripts.
  Must("dpkg-deb", {"-x", Deb(), root.path()});
  std::string plugin = root.File("usr/bin/push-notifications");

  e2e::Session session;
  RunOptions options = session.Options();
  options.env["ORBIT_PLUGIN"] = std::nullopt;  // only the registration names the plug-in
  std::string orbit = ToolPath("orbit");
  auto installed = pn::testing::Run(orbit, {"plugin", "install", plugin}, options);
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  // dpkg-deb prints the version with a newline, so only its first line is matched against the
  // install message.
  std::string version = Must("dpkg-deb", {"--field", Deb(), "Version"}).out;
  EXPECT_NE(installed.out.find("push-notifications " + version.substr(0, version.find('\n')) + " installed"),
            std::string::npos)
      << installed.out << " (the package's version is " << version << ")";

  auto help = pn::testing::Run(orbit, {"pn", "--help"}, options);
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("message"), std::string::npos) << help.out;

  auto sent =
      pn::testing::Run(orbit, {"pn", "message", "send", "--message", R"({"alert":"from the package"})"}, options);
  ASSERT_EQ(sent.status, 0) << sent.out << sent.err;
  EXPECT_NE(sent.out.find("OK"), std::string::npos) << sent.out;
  EXPECT_NE(sent.out.find("Accepted"), std::string::npos) << sent.out;
  EXPECT_EQ(session.PushRequests().size(), 1u);
}

}  // namespace
}  // namespace pn::testing
