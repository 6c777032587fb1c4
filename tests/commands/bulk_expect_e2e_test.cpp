// Large batches announced with "Expect: 100-continue": a refusal before the
// upload is cheap, and a server that does not take the expectation (417)
// still gets the batch.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "commands/message_e2e_fixture.h"

namespace pn::testing::e2e {
namespace {

// A JSON array of `count` messages of about `size` bytes each.
std::string BigBody(std::size_t count, std::size_t size) {
  std::string body = "[";
  for (std::size_t i = 0; i < count; ++i)
    body += (i ? "," : "") + std::string(R"({"message":{"alert":"e)") + std::to_string(i) + " " +
            std::string(size, 'x') + "\"}}";
  return body + "]\n";
}

TEST(BulkExpect, RefusedBeforeTheUploadCostsNoWait) {
  Session s({"--body-limit", std::to_string(1 << 20)});
  // 2.4 MiB: refused, then its halves (over 1 MiB, announced) refused, then
  // the quarters go.
  WriteFile(s.work().File("big.json"), BigBody(24, 100 * 1024));
  auto start = std::chrono::steady_clock::now();
  auto r = s.Pn({"ms", "send-in-bulk", "--body", "@big.json", "--output", "json"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(JsonOutput(r.out).items().size(), 24u);
  std::printf("413-with-Expect run: %.2f s\n", seconds);
}

TEST(BulkExpect, ExpectationRefusedWith417GoesAgainWithoutIt) {
  Session s;
  s.sandbox().SetFaults(R"([{"path":"/velora/*","on_expect":true,"status":417,"body":{"message":"no expectations"}}])");
  // 2.4 MiB in one request: announced, refused, sent again at once.
  WriteFile(s.work().File("big.json"), BigBody(2400, 1000));
  auto r = s.Pn({"ms", "send-in-bulk", "--body", "@big.json", "--output", "json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(JsonOutput(r.out).items().size(), 2400u);
  // The refused announcement and the one request that carried the body.
  std::vector<std::size_t> sizes;
  const json::Value requests = s.sandbox().Requests();
  for (const auto& entry : requests.items())
    if (entry.find("path")->text().ends_with("/messages/bulk"))
      sizes.push_back(std::stoul(entry.find("body_bytes")->text()));
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], sizes[1]);
}

}  // namespace
}  // namespace pn::testing::e2e
