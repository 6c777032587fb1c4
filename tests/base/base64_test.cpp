/*
 * Checks Encode and Decode over the four encodings (standard and URL-safe alphabets, each padded
 * or raw), with round trips of many lengths and inputs Decode must refuse.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace pn::base64 {
namespace {

TEST(Base64, EncodesAllFourForms) {
  // The three bytes split into the 6-bit values 62, 63, 61 and 33. The first two are exactly the
  // positions where the two alphabets differ.
  const std::string data = std::string("\xfb\xff", 2) + "a";
  EXPECT_EQ(Encode(data, kStd), "+/9h");
  EXPECT_EQ(Encode(data, kUrl), "-_9h");
  EXPECT_EQ(Encode("ab", kStd), "YWI=");
  EXPECT_EQ(Encode("ab", kRawUrl), "YWI");
  EXPECT_EQ(Encode("a", kUrl), "YQ==");
  EXPECT_EQ(Encode("a", kRawStd), "YQ");
  EXPECT_EQ(Encode("", kStd), "");
}

TEST(Base64, RoundTripsEveryLength) {
  std::string data;
  for (int n = 0; n < 70; ++n) {
    for (Encoding e : {kStd, kRawStd, kUrl, kRawUrl}) {
      auto back = Decode(Encode(data, e), e);
      ASSERT_TRUE(back) << n;
      EXPECT_EQ(*back, data);
    }
    // n * 37 + 200 gives varied bytes, high ones included, so lengths 0 to 69 each end in a
    // different byte.
    data += static_cast<char>(n * 37 + 200);
  }
}

TEST(Base64, RefusesMalformedInput) {
  struct Case {
    const char* text;
    Encoding encoding;
  };
  const Case bad[] = {
      {"YWI", kStd},                                       // padding missing
      {"YWI=", kRawStd},                                   // padding not allowed
      {"YQ=", kStd},                                       // incomplete padding
      {"Y===", kStd},                                      // misplaced padding
      {"YQ==YQ==", kStd}, {"YW=I", kStd}, {"Y", kRawStd},  // a lone character is no byte
      {"+/9h", kUrl},                                      // wrong alphabet
      {"-_9h", kStd},     {"YW I", kStd},
  };
  for (const Case& c : bad) EXPECT_FALSE(Decode(c.text, c.encoding)) << c.text;
  // Line breaks inside the text are ignored rather than refused.
  EXPECT_EQ(*Decode("YW\r\nI=", kStd), "ab");  // line breaks are skipped
}

}  // namespace
}  // namespace pn::base64
