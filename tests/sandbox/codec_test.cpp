// The sandbox's own parsers of forms and basic credentials: exact decoding,
// clear refusals, and no crash on random bytes.
#include "codec.h"

#include <gtest/gtest.h>

#include <random>

#include "base/base64.h"

namespace pn::sandbox {
namespace {

// Pairs keep their order, duplicates included. "+" is a space, hex escapes are accepted in either
// case, empty pairs are skipped, and a key with no "=" gets an empty value. FormValue gives the
// first match, or null when there is none.
TEST(SandboxCodec, FormsDecodeAndRefuseBrokenEscapes) {
  auto form = ParseForm("a=1&b=x+y%2Bz&&c&d=%3A%3a&a=2");
  ASSERT_TRUE(form);
  EXPECT_EQ(*form, (Form{{"a", "1"}, {"b", "x y+z"}, {"c", ""}, {"d", "::"}, {"a", "2"}}));
  EXPECT_EQ(*FormValue(*form, "a"), "1");
  EXPECT_EQ(FormValue(*form, "z"), nullptr);
  for (const char* bad : {"a=%", "a=%4", "a=%g1", "%zz=1", "a=1&b=%%"}) EXPECT_FALSE(ParseForm(bad)) << bad;
}

// The scheme is matched without regard to case and an empty password is accepted. A missing
// payload, broken padding or no colon is refused.
TEST(SandboxCodec, BasicCredentials) {
  auto creds = ParseBasicAuth("Basic " + base64::Encode("zv:a:b"));
  ASSERT_TRUE(creds);
  EXPECT_EQ(creds->user, "zv");
  EXPECT_EQ(creds->password, "a:b");  // only the first colon separates
  EXPECT_TRUE(ParseBasicAuth("basic " + base64::Encode("u:")));
  for (const char* bad : {"", "Bearer x", "Basic", "Basic enY", "Basic enY6eA=", "Basic enY6=eA==", "Basic dXNlcg=="})
    EXPECT_FALSE(ParseBasicAuth(bad)) << bad;
}

// The fixed seed makes each run identical. Characters the parsers treat specially are mixed with
// arbitrary bytes, and the test passes as long as no call crashes.
TEST(SandboxCodec, RandomBytesNeverCrashTheParsers) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string s(rng() % 40, '\0');
    for (char& c : s)
      c = "%+=&:aZ09/"[rng() % 10] * (rng() % 4 != 0) + static_cast<char>(rng() % 256) * (rng() % 4 == 0);
    (void)ParseForm(s);
    (void)ParseBasicAuth("Basic " + s);
    (void)MediaType(s);
  }
}

}  // namespace
}  // namespace pn::sandbox
