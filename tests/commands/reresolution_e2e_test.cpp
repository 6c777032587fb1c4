// A bulk send over a cached token that the push service refuses for one
// batch, while the fresh resolution of the instance fails: the refused
// batch's entries fail with the resolution's reason, the other batches'
// answers are printed, and --save-failed holds exactly the failed entries.
// The resolution runs on a worker thread; the command still ends once,
// through its runner.
#include <gtest/gtest.h>

#include <sstream>

#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

std::string Entry(std::size_t i) { return R"({"message":{"alert":"m)" + std::to_string(i) + "\"}}"; }

std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ResolveAfresh, FailureInsideAParallelBulkFailsOnlyTheRefusedBatch) {
  Session s;
  auto warm = s.Pn({"message", "send", "--message", R"({"alert":"warm"})"});
  ASSERT_EQ(warm.status, 0) << warm.out << warm.err;

  std::vector<std::string> entries;
  std::string body;
  for (std::size_t i = 0; i < 9; ++i) {
    entries.push_back(Entry(i));
    body += entries.back() + "\n";
  }
  WriteFile(s.work().File("bulk.jsonl"), body);
  std::string controller = "GET https://127.0.0.1:" + std::to_string(s.sandbox().port());
  // The batch holding m4 (entries 4 to 6 counted from one) is refused to the
  // cached token; then the resource controller fails in its own way.
  const std::string refuse = R"({"path":"/velora/*","body_contains":"\"m4\"","status":401,"body":{"message":"no"}})";
  struct Case {
    std::string rule, reason;
  } cases[] = {
      {R"({"path":"/v2/resource_keys","status":500,"body":"<html>oops</html>","content_type":"text/html"})",
       "Api key not found for instance push-demo. (" + controller + "/v2/resource_keys: 500 Internal Server Error)"},
      {R"({"path":"/v2/resource_keys","status":200,"body":{"resources":[]}})",
       "Api key not found for instance push-demo."},
      {R"({"path":"/v2/resource_instances","drop":true})", "Error while retrieving applicationid "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Each case starts warm: a failed resolution has dropped the entry.
    s.sandbox().SetFaults("[]");
    ASSERT_EQ(s.Pn({"message", "send", "--message", R"({"alert":"warm"})"}).status, 0);
    s.sandbox().SetFaults("[" + refuse + "," + c.rule + "]");

    auto r = s.Pn({"ms", "send-in-bulk", "--body", "@bulk.jsonl", "--batch-size", "3", "--parallel", "3",
                   "--save-failed", "failed.jsonl"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    auto rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 2u + 6u) << r.out;
    EXPECT_EQ(rows[0], "Sending bulk messages...");
    EXPECT_EQ(rows[1].rfind("MessageID", 0), 0u) << r.out;
    for (std::size_t k = 2; k < rows.size(); ++k) EXPECT_NE(rows[k].find("Accepted"), std::string::npos) << rows[k];
    // A lookup that could not be sent says so on its own line first.
    std::size_t failed = r.err.find("FAILED\n");
    ASSERT_NE(failed, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(failed).rfind(
                  "FAILED\n3 of 9 messages were not accepted, at input positions 4-6:\n" + c.reason, 0),
              0u)
        << r.err;
    EXPECT_EQ(r.err.find("FAILED", failed + 1), std::string::npos) << "one ending only: " << r.err;
    EXPECT_EQ(ReadFile(s.work().File("failed.jsonl")), entries[3] + "\n" + entries[4] + "\n" + entries[5] + "\n");
  }
}

}  // namespace
}  // namespace pn::testing::e2e
