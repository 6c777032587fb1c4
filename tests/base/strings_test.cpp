#include "base/strings.h"

#include <gtest/gtest.h>

namespace pn {
namespace {

TEST(Strings, TrimAndCase) {
  EXPECT_EQ(Trim(" \t\r\n a b \v\f"), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\n x \n", " "), "\n x \n");
  EXPECT_EQ(TrimRight("  a  "), "  a");
  // Only ASCII letters change: a UTF-8 sequence stays as it is.
  EXPECT_EQ(AsciiLower("HeLLo-\xC3\x89"), "hello-\xC3\x89");
  EXPECT_TRUE(EqualsIgnoreCase("Content-Type", "content-TYPE"));
  EXPECT_FALSE(EqualsIgnoreCase("\xC3\x89", "\xC3\xA9"));
  EXPECT_TRUE(StartsWithIgnoreCase("Bearer abc", "bearer "));
  EXPECT_FALSE(StartsWithIgnoreCase("Bear", "bearer"));
}

}  // namespace
}  // namespace pn
