// What the commands take from outside the command line: the credentials
// file (never a folder), VCAP_SERVICES (only of the shape of bound
// services), and a bulk answer that is not JSON (a failure).
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

// A configured service URL that starts with a brace fails the client's
// creation, which shows which source the command read.
constexpr const char* kBadURL = "{bad";

TEST(ExternalConfig, CredentialsFileNamedByTheVariableMustBeAFile) {
  Session s;
  std::filesystem::create_directory(s.work().File("folder.env"));
  WriteFile(s.work().File("tarvo-credentials.env"), std::string("PUSH_SERVICE_URL=") + kBadURL + "\n");
  auto options = s.Options();
  options.env["TARVO_CREDENTIALS_FILE"] = s.work().File("folder.env");
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"}, options);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("FAILED\n"), std::string::npos) << r.err;
  EXPECT_TRUE(s.PushRequests().empty());
}

TEST(ExternalConfig, VcapEntryOfAnotherShapeGivesNothing) {
  Session s;
  auto options = s.Options();
  options.env["VCAP_SERVICES"] =
      std::string(R"({"push_service":[{"name":5,"credentials":{"url":")") + kBadURL + R"("}}]})";
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(s.PushRequests().size(), 1u);
}

TEST(ExternalConfig, BulkAnswerThatIsNotJsonFails) {
  Session s;
  s.sandbox().SetFaults(R"([{"path":"/velora/*","status":200,"body":"<html>","content_type":"text/html"}])");
  for (const char* body : {R"([{"message":{"alert":"one"}}])", "[]"}) {
    auto r = s.Pn({"message", "send-in-bulk", "--body", body});
    EXPECT_EQ(r.status, 1) << body << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find("FAILED\n"), std::string::npos) << r.err;
  }
  s.sandbox().SetFaults("[]");
}

}  // namespace
}  // namespace pn::testing::e2e
