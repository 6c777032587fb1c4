// A campaign whose scratch folder is full once the answers come: the
// accepted messages' IDs are printed all the same.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/message_e2e_fixture.h"
#include "testing/mounts.h"

namespace pn::testing::e2e {
namespace {

TEST(BulkScratch, AFullScratchFolderNeverHidesTheAcceptedIDs) {
  Session s;
  TempDir scratch;
  // A 64 KiB file system mounted at the scratch folder; the test is skipped where one cannot be
  // made.
  SmallFileSystem small(scratch.path(), 64 * 1024);
  if (!small.ok()) GTEST_SKIP() << "no small file system here";
  {
    // Filled to the last byte.
    std::ofstream fill(scratch.File("fill"), std::ios::binary);
    std::string block(4096, 'x');
    // Writes at most 64 blocks of 4096 bytes and stops at the first failed write, leaving no free
    // space.
    for (int i = 0; i < 64 && fill.write(block.data(), block.size()); ++i) {
    }
  }
  std::string text;
  // 50 entries in batches of 10 make the 5 requests the summary expects.
  for (std::size_t i = 0; i < 50; ++i) text += R"({"message":{"alert":"m)" + std::to_string(i) + "\"}}\n";
  WriteFile(s.work().File("camp.jsonl"), text);
  RunOptions o = s.Options();
  // TMPDIR sends the command's temporary files to the full folder.
  o.env["TMPDIR"] = scratch.path();
  auto r = s.Pn({"ms", "send-in-bulk", "--body", "@camp.jsonl", "--batch-size", "10"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream out(r.out);
  std::size_t rows = 0;
  // One row per accepted message: 50 rows are expected even though the temporary file failed.
  for (std::string line; std::getline(out, line);) rows += line.find("   Accepted") != std::string::npos;
  EXPECT_EQ(rows, 50u) << r.out;
  EXPECT_NE(r.err.find("The table was printed as the answers came, its temporary file could not be written: "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("50 of 50 messages accepted in 5 requests"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace pn::testing::e2e
