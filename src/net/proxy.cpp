#include "net/proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "base/settings.h"
#include "base/strings.h"
#include "net/conn.h"

namespace pn::net {
namespace {

std::string FirstSet(const char* upper, const char* lower) {
  auto value = Getenv(upper);
  // An empty upper-case variable falls through to the lower-case one.
  if (value && !value->empty()) return *value;
  return Getenv(lower).value_or("");
}

// "10.0.0.0/8" style match for IPv4 addresses.
bool InIpv4Block(const std::string& host, const std::string& block) {
  auto slash = block.find('/');
  if (slash == std::string::npos) return false;
  in_addr net{}, ip{};
  if (inet_pton(AF_INET, block.substr(0, slash).c_str(), &net) != 1) return false;
  if (inet_pton(AF_INET, host.c_str(), &ip) != 1) return false;
  int bits = std::atoi(block.c_str() + slash + 1);
  if (bits < 0 || bits > 32) return false;
  // A 32-bit shift by 32 is undefined, so /0 gets an explicit zero mask; /24 gives 0xFFFFFF00.
  uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  return (ntohl(net.s_addr) & mask) == (ntohl(ip.s_addr) & mask);
}

// One NO_PROXY entry against host and port: "*", an IP, a CIDR block, or a
// domain ("example.com" also covers its sub-domains, ".example.com" only
// them), each optionally with ":port".
bool Matches(std::string entry, const std::string& host, const std::string& port) {
  if (entry == "*") return true;
  if (entry.find('/') != std::string::npos) return InIpv4Block(host, entry);
  std::string entry_port;
  // Only a single colon marks a port, so an unbracketed IPv6 entry such as "::1" keeps its colons.
  if (auto colon = entry.rfind(':'); colon != std::string::npos && entry.find(':') == colon) {
    entry_port = entry.substr(colon + 1);
    entry = entry.substr(0, colon);
  }
  if (entry.starts_with('[') && entry.ends_with(']')) entry = entry.substr(1, entry.size() - 2);
  if (!entry_port.empty() && entry_port != port) return false;
  // "*.example.com" becomes ".example.com", which matches only sub-domains.
  if (entry.starts_with("*.")) entry = entry.substr(1);
  if (entry.starts_with('.')) return host.ends_with(entry);
  // The leading dot keeps "badexample.com" from matching "example.com".
  return host == entry || host.ends_with("." + entry);
}

}  // namespace

ProxyConfig ProxyConfig::FromEnvironment() {
  return ProxyConfig{FirstSet("HTTP_PROXY", "http_proxy"), FirstSet("HTTPS_PROXY", "https_proxy"),
                     FirstSet("NO_PROXY", "no_proxy")};
}

Result<std::optional<Url>> ProxyConfig::ProxyFor(const Url& target) const {
  const std::string& setting = target.scheme == "https" ? https_proxy : http_proxy;
  if (setting.empty()) return std::nullopt;
  std::string host = AsciiLower(target.host);
  if (host == "localhost" || IsLoopbackIp(host)) return std::nullopt;
  std::string list = AsciiLower(no_proxy);
  size_t start = 0;
  // `<=` also takes the text after the last comma; an empty list yields one empty entry, which is
  // skipped.
  while (start <= list.size()) {
    auto end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string entry(Trim(std::string_view(list).substr(start, end - start)));
    if (!entry.empty() && Matches(entry, host, target.EffectivePort())) return std::nullopt;
    start = end + 1;
  }
  auto proxy = ParseUrl(setting);
  if (!proxy || proxy->host.empty() || proxy->scheme.empty()) proxy = ParseUrl("http://" + setting);
  if (!proxy || proxy->host.empty()) return Fail("invalid proxy address \"" + setting + "\"");
  if (proxy->scheme != "http") {
    return Fail("invalid proxy address \"" + setting + "\": only http:// proxies are supported");
  }
  return std::optional<Url>(*proxy);
}

}  // namespace pn::net
