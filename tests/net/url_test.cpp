/*
 * Tests URL parsing, reference resolution, form encoding and HTTP header handling in pn::net.
 * ParseUrl is expected to split a URL into scheme, userinfo, host, port, path and query. HostPort
 * restores the brackets around an IPv6 host that the host field drops, and RequestUri gives "/"
 * for an empty path. Malformed inputs must fail with error text containing a given substring.
 * ResolveReference is checked against one fixed base, EncodeValues and ParseQuery are checked as a
 * round trip, and Header is checked for canonical keys and case-blind lookup.
 */
#include "net/url.h"

#include <gtest/gtest.h>

#include "net/http.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::net {
namespace {

TEST(Url, ParsesPartsAndRejectsMalformed) {
  auto url = ParseUrl("https://user:pw@[::1]:8443/a%20b/c?x=1&y=2#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->userinfo, "user:pw");
  EXPECT_EQ(url->host, "::1");
  EXPECT_EQ(url->HostPort(), "[::1]:8443");
  EXPECT_EQ(url->RequestUri(), "/a%20b/c?x=1&y=2");
  // An empty path yields "/", and a raw space in the path comes back escaped as %20.
  EXPECT_EQ(ParseUrl("http://h")->RequestUri(), "/");
  EXPECT_EQ(ParseUrl("http://h/a b")->RequestUri(), "/a%20b");

  struct Case {
    const char* raw;
    const char* error;
  };
  // Only a substring of each message is required; the control-character case expects text without
  // the "parse \"...\"" prefix the other cases carry.
  const Case bad[] = {
      {"", "parse \"\": empty url"},
      {"://x", "parse \"://x\": missing protocol scheme"},
      {"http://h:12ab/", "parse \"http://h:12ab/\": invalid port \":12ab\" after host"},
      {"http://a b/", "parse \"http://a b/\": invalid character \" \" in host name"},
      {"http://h/\r\nX: y", "net/url: invalid control character in URL"},
  };
  for (const auto& c : bad) {
    auto r = ParseUrl(c.raw);
    ASSERT_FALSE(r) << c.raw;
    EXPECT_THAT(r, FailsWith(::testing::HasSubstr(c.error))) << r.error().message();
  }
}

TEST(Url, ResolvesRedirectTargets) {
  // Traced against this base: "d" replaces the last segment c, giving /a/b/d. "../d" climbs from
  // /a/b/ to /a/. "//other/p" keeps only the scheme, so the port is dropped. "?z=3" keeps the path
  // and swaps the query.
  auto base = *ParseUrl("https://h:1/a/b/c?q=1");
  struct Case {
    const char* ref;
    const char* want;
  };
  const Case cases[] = {
      {"d", "https://h:1/a/b/d"},       {"../d?x=2", "https://h:1/a/d?x=2"}, {"/root", "https://h:1/root"},
      {"//other/p", "https://other/p"}, {"http://x/y", "http://x/y"},        {"?z=3", "https://h:1/a/b/c?z=3"},
      {"./", "https://h:1/a/b/"},
  };
  for (const auto& c : cases) {
    auto r = ResolveReference(base, c.ref);
    ASSERT_TRUE(r) << c.ref;
    EXPECT_EQ(r->String(), c.want) << c.ref;
  }
}

TEST(Url, FormEncodingSortsNamesAndRoundTrips) {
  // The expected encoding sorts names bytewise, so "A" comes before "a" and "a" before "b". It
  // keeps value order within a name, writes a space as "+", escapes "&" and "=", and writes é as
  // its UTF-8 bytes.
  Values values{{"b", {"x y", "&="}}, {"a", {"é"}}, {"A", {""}}};
  EXPECT_EQ(EncodeValues(values), "A=&a=%C3%A9&b=x+y&b=%26%3D");
  auto back = ParseQuery(EncodeValues(values));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, values);
  // "%zz" is not a valid percent escape, so parsing must fail.
  EXPECT_FALSE(ParseQuery("a=%zz"));
}

TEST(Header, CanonicalNamesAndCaseBlindLookup) {
  // Canonical form uppercases the first letter and each letter after a hyphen and lowercases the
  // rest. A name containing a space and the empty name come back unchanged.
  const std::pair<const char*, const char*> names[] = {{"content-type", "Content-Type"},
                                                       {"X-AUTH-token", "X-Auth-Token"},
                                                       {"www-authenticate", "Www-Authenticate"},
                                                       {"a b", "a b"},
                                                       {"", ""}};
  for (const auto& [in, want] : names) EXPECT_EQ(CanonicalHeaderKey(in), want);

  Header h;
  h.Add("Accept", "a");
  h.Add("X-One", "1");
  // Adding under a different case appends to the same header, so the lookup returns both values in
  // insertion order.
  h.Add("accept", "b");
  EXPECT_EQ(h.Values("ACCEPT"), (std::vector<std::string>{"a", "b"}));
  // Set drops every value under any case of the name; the stored key then takes the spelling given
  // to Set, as the fields() check expects.
  h.Set("ACCEPT", "c");
  EXPECT_EQ(h.Values("accept"), std::vector<std::string>{"c"});
  EXPECT_EQ(h.fields().front().first, "ACCEPT");
  // Del matches case-blind as well.
  h.Del("x-one");
  EXPECT_FALSE(h.Has("X-One"));
}

}  // namespace
}  // namespace pn::net
