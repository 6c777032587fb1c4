// Text from the push service or the command line reaches the terminal with
// its control characters escaped: a failure reason, a parser error and the
// listing of a stored message; JSON output keeps its own escapes.
#include <gtest/gtest.h>

#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

const std::string kEscape(1, '\x1b');

void ExpectNoRawEscape(const RunResult& r) {
  EXPECT_EQ(r.out.find(kEscape), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find(kEscape), std::string::npos) << r.err;
}

TEST(TerminalEscape, OutsideTextReachesTheTerminalEscaped) {
  Session s;
  s.sandbox().SetFaults(
      R"([{"path":"/velora/*","status":500,"body":{"message":"\u001b]0;owned\u0007down\u001b[2J"}}])");
  auto failed = s.Pn({"message", "send", "--message", R"({"alert":"x"})"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("FAILED\n\\x1b]0;owned\\x07down\\x1b[2J"), std::string::npos) << failed.err;
  ExpectNoRawEscape(failed);
  s.sandbox().SetFaults("[]");

  auto parser = s.Pn({"message", "send", "--\x1b]0;x\x07"});
  EXPECT_EQ(parser.status, 1);
  EXPECT_NE(parser.err.find("unknown flag: --\\x1b]0;x\\x07"), std::string::npos) << parser.err;
  ExpectNoRawEscape(parser);

  auto sent = s.Pn({"message", "send", "--message", R"({"alert":"hi\u001b[2Jthere"})", "--output", "json"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_NE(sent.out.find(R"(hi\u001b[2Jthere)"), std::string::npos) << sent.out;
  std::string id = JsonOutput(sent.out).find("messageId")->text();
  auto listed = s.Pn({"message", "get", "--message_id", id});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("hi\\x1b[2Jthere"), std::string::npos) << listed.out;
  ExpectNoRawEscape(listed);
}

}  // namespace
}  // namespace pn::testing::e2e
