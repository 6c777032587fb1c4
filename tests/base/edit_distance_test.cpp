#include "base/edit_distance.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace pn {
namespace {

TEST(EditDistance, CountsEditsUpToTheLimit) {
  struct Case {
    const char* a;
    const char* b;
    std::size_t want;
  } cases[] = {
      {"", "", 0},
      {"send", "send", 0},
      {"sned", "send", 1},  // a swap is one edit
      {"deviceId", "deviceIds", 1},
      {"Alert", "alert", 1},
      {"fcm", "gcm", 1},
      {"ab", "ba", 1},
      {"abc", "", 3},
      {"badgee", "badge", 1},
      {"color", "alert", 3},  // past the limit of 2: limit + 1
  };
  for (const auto& c : cases)
    EXPECT_EQ(EditDistance(c.a, c.b, 2), std::min<std::size_t>(c.want, 3)) << c.a << "/" << c.b;
  EXPECT_EQ(EditDistance(std::string(100000, 'a'), "a", 2), 3u);  // refused by length alone
}

TEST(EditDistance, NearestIsTheClosestThenTheEarliest) {
  constexpr std::array<std::string_view, 3> kNames = {"ledArgb", "ledOnMs", "ledOffMs"};
  EXPECT_EQ(Nearest("ledOffms", kNames, 2), "ledOffMs");
  EXPECT_EQ(Nearest("ledOfMs", kNames, 2), "ledOnMs");  // one edit from both: the earlier
  EXPECT_EQ(Nearest("colour", kNames, 2), "");
  EXPECT_EQ(Nearest("LEDARGB", kNames, 2), "ledArgb");  // letter case aside
}

}  // namespace
}  // namespace pn
