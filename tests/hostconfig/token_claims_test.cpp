/*
 * Tests the reading of claims from three-segment tokens and the RFC 3339 time functions. The
 * constructors decode the second dot-separated segment from unpadded URL base64 and read its JSON
 * claims into a record. Any malformed segment, JSON or claim type leaves the whole record empty.
 * Segment and Token build test tokens around fixed first and third segments.
 */
#include "hostconfig/token_claims.h"

#include <gtest/gtest.h>

#include "base/base64.h"

namespace pn::hostconfig {
namespace {

// kRawUrl is the encoding that the decoder accepts. The cases below show that a trailing "=" or
// the padded standard alphabet is rejected.
std::string Segment(const std::string& payload) { return base64::Encode(payload, base64::kRawUrl); }
std::string Token(const std::string& payload) { return "eyJhbGciOiJub25lIn0." + Segment(payload) + ".c2ln"; }

// The IAM constructor strips "Bearer ", reads the nested account object, and converts exp and iat
// from Unix seconds, including negative ones. An unknown "other" claim is ignored.
TEST(TokenClaimsTest, ReadsIAMClaims) {
  auto info = NewIAMTokenInfo("Bearer " + Token(R"({"iam_id":"i","id":"d","realmid":"r","identifier":"x",
      "given_name":"G","family_name":"F","name":"G F","email":"e@x","account":{"bss":"acc","ims":"9","valid":true},
      "sub":"s","sub_type":"user","iss":"https://iam","grant_type":"password","scope":"openid",
      "exp":1700000000,"iat":-5,"other":[1]})"));
  EXPECT_EQ(info.IAMID, "i");
  EXPECT_EQ(info.Fullname, "G F");
  EXPECT_EQ(info.UserEmail, "e@x");
  EXPECT_EQ(info.Accounts.AccountID, "acc");
  EXPECT_EQ(info.Accounts.IMSAccountID, "9");
  EXPECT_TRUE(info.Accounts.Valid);
  EXPECT_EQ(info.Scope, "openid");
  EXPECT_EQ(info.Expiry, Time::FromUnix(1700000000));
  EXPECT_EQ(info.IssueAt, Time::FromUnix(-5));

  // Without an iat claim, IssueAt stays the zero time.
  auto uaa = NewUAATokenInfo(Token(R"({"user_name":"u","email":"m","user_id":"g","exp":10})"));
  EXPECT_EQ(uaa.Username, "u");
  EXPECT_EQ(uaa.UserGUID, "g");
  EXPECT_EQ(uaa.Expiry, Time::FromUnix(10));
  EXPECT_TRUE(uaa.IssueAt.IsZero());
}

// One bad claim voids every field, not only its own: email is present in each case, yet it comes
// back empty.
TEST(TokenClaimsTest, UndecodableTokensGiveTheEmptyRecord) {
  const std::string email = R"("email":"e@x")";
  const std::string cases[] = {
      "opaque",                                                          // no "." at all
      "a." + Segment("{" + email + "}"),                                 // two segments
      "a." + Segment("{" + email + "}") + "=.sig",                       // padding
      "a." + base64::Encode("{" + email + " }", base64::kStd) + ".sig",  // standard alphabet with padding
      Token("{" + email + R"(,"exp":1.5})"),                             // fraction
      Token("{" + email + R"(,"exp":1e9})"),                             // exponent
      Token("{" + email + R"(,"exp":"1"})"),                             // text
      Token("{" + email + R"(,"exp":null})"),                            //
      Token("{" + email + R"(,"sub":7})"),                               // number where text is expected
      Token("{" + email + R"(,"account":{"valid":"yes"}})"),             // nested wrong type
      Token("[1]"),                                                      //
      Token("not json"),                                                 //
  };
  for (const auto& token : cases) {
    auto info = NewIAMTokenInfo(token);
    EXPECT_EQ(info.UserEmail, "") << token;
    EXPECT_TRUE(info.Expiry.IsZero()) << token;
  }
}

// Segments after the third are ignored, and an empty third segment still counts, so "h.<payload>."
// decodes while the two-segment "a.<payload>" does not.
TEST(TokenClaimsTest, SecondSegmentIsReadWhateverFollows) {
  EXPECT_EQ(NewIAMTokenInfo("h." + Segment(R"({"email":"e"})") + ".s.extra.more").UserEmail, "e");
  EXPECT_EQ(NewIAMTokenInfo("h." + Segment(R"({"email":"e"})") + ".").UserEmail, "e");
  // Payload lengths that need no, one or two padding characters.
  for (std::string pad : {"", " ", "  "})
    EXPECT_EQ(NewUAATokenInfo(Token(R"({"user_id":"g"})" + pad)).UserGUID, "g") << pad.size();
}

// Formatting drops trailing zeros of the fraction, writes +00:00 as "Z" and keeps other offsets.
// Lower-case "t" and "z" are accepted, and digits beyond nanoseconds are truncated.
TEST(TimeTest, RFC3339) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {"2024-02-29T12:30:45.500000000Z", "2024-02-29T12:30:45.5Z"},
      {"1969-12-31T23:59:59.999999999+00:00", "1969-12-31T23:59:59.999999999Z"},
      {"2024-01-01T01:00:00-08:00", "2024-01-01T01:00:00-08:00"},
      {"2024-01-01t01:00:00.123456789123z", "2024-01-01T01:00:00.123456789Z"},
  };
  for (const auto& c : cases) {
    auto t = ParseRFC3339(c.in);
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(FormatRFC3339(*t), c.out);
  }
  EXPECT_TRUE(ParseRFC3339("0001-01-01T00:00:00Z")->IsZero());
  // 01:00 at +01:00 is 00:00 UTC, which is Unix second 0.
  EXPECT_EQ(ParseRFC3339("1970-01-01T01:00:00+01:00")->unix_seconds, 0);
  // Rejected are an impossible date, a missing zone, a space separator, an empty fraction, hour 24
  // and an offset without a colon.
  for (std::string bad : {"", "2024-02-30T00:00:00Z", "2024-01-01T00:00:00", "2024-01-01 00:00:00Z",
                          "2024-01-01T00:00:00.Z", "2024-01-01T24:00:00Z", "2024-01-01T00:00:00+0100"})
    EXPECT_FALSE(ParseRFC3339(bad)) << bad;
}

}  // namespace
}  // namespace pn::hostconfig
