#pragma once
// Absolute URLs of the HTTP layer and the form encoding of query strings
// (blank as "+", names sorted when encoding), shared by the REST client and
// the service core.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pn::net {

struct Url {
  std::string scheme;     // lower case
  std::string userinfo;   // as written, without "@"
  std::string host;       // without IPv6 brackets
  std::string port;       // empty when not written
  std::string path;       // as written (escaped form)
  std::string raw_query;  // without "?"
  std::string fragment;   // without "#"

  // Port written or the scheme's default ("80", "443").
  std::string EffectivePort() const;
  // host:port for dialling, IPv6 hosts in brackets.
  std::string HostPort() const;
  // host[:port] as written, for the Host header.
  std::string Authority() const;
  // Path and query for the request line; "/" when the path is empty.
  std::string RequestUri() const;
  // The URL without its fragment.
  std::string String() const;
};

// Parses an absolute or relative URL reference. Errors read
// `parse "<raw>": <reason>`.
Result<Url> ParseUrl(std::string_view raw);

// Resolves `ref` (for example a Location header) against `base`.
Result<Url> ResolveReference(const Url& base, std::string_view ref);

// Name to values; std::map keeps names in byte order, as encoding wants.
using Values = std::map<std::string, std::vector<std::string>>;

std::string QueryEscape(std::string_view text);
Result<std::string> QueryUnescape(std::string_view text);
// Parses "a=1&b=2"; a bad escape fails the whole query.
Result<Values> ParseQuery(std::string_view query);
// "a=1&a=2&b=x+y": names ascending, values in their order.
std::string EncodeValues(const Values& values);

}  // namespace pn::net
