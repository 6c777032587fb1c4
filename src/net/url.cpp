/*
 * Splits URL text into scheme, userinfo, host, port, path, raw query and fragment, rebuilds
 * request targets and full strings from those parts, resolves references against a base URL, and
 * escapes, unescapes, parses and encodes form-style query strings. ParseUrl fills a Url that
 * ResolveReference, RequestUri, HostPort and String then work from. Paths and raw queries are kept
 * as written; escaping is added only when a request target is built. Every parse failure is worded
 * as parse "raw": reason.
 */
#include "net/url.h"

#include <algorithm>
#include <cctype>

#include "base/strings.h"

namespace pn::net {
namespace {

std::unexpected<Error> ParseError(std::string_view raw, std::string_view reason) {
  return Fail("parse \"" + std::string(raw) + "\": " + std::string(reason));
}

bool ValidScheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that may not stand unescaped in a request line.
bool NeedsEscape(unsigned char c) {
  return c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
         c == '|' || c == '}';
}

std::string EscapeUnsafe(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (NeedsEscape(c)) {
      out += '%';
      // High and low nibble in uppercase hex; a space (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

Status ParseAuthority(std::string_view raw, std::string_view authority, Url& url) {
  // The last '@' splits, so "a@b@host" gives userinfo "a@b".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    url.userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
  }
  std::string_view port;
  // A bracketed host is stored without its brackets; HostPort and Authority add them back for any
  // host holding ':'.
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return ParseError(raw, "missing ']' in host");
    url.host = authority.substr(1, close - 1);
    auto rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return ParseError(raw, "invalid port \"" + std::string(rest) + "\" after host");
      port = rest.substr(1);
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    url.host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return ParseError(raw, "invalid port \"" + std::string(authority.substr(colon)) + "\" after host");
    }
  } else {
    url.host = authority;
  }
  // A port must be digits only, at most five; an empty port, as in "host:", is accepted and left
  // empty.
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) || port.size() > 5) {
    return ParseError(raw, "invalid port \":" + std::string(port) + "\" after host");
  }
  for (char c : url.host) {
    if (c == ' ' || c == '/' || c == '%' || c == '?' || c == '#' || c == '"' || c == '<' || c == '>') {
      return ParseError(raw, "invalid character \"" + std::string(1, c) + "\" in host name");
    }
  }
  url.port = port;
  return {};
}

// Removes "." and ".." segments (RFC 3986, section 5.2.4).
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  // The result always starts with '/', even for a relative input: "a/b" gives "/a/b".
  size_t start = path.starts_with('/') ? 1 : 0;
  bool trailing = false;
  // Using <= visits the empty segment after a final '/', so "/a/" keeps its trailing slash.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto seg = path.substr(start, end - start);
    trailing = false;
    if (seg == "..") {
      // ".." at the root has nothing to pop and is dropped: "/../x" gives "/x". Example:
      // "/a/b/../c" collects a, b, then drops b, then adds c, giving "/a/c".
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else if (seg == ".") {
      trailing = true;
    } else {
      out.push_back(seg);
    }
    start = end + 1;
  }
  std::string result;
  for (auto seg : out) {
    result += '/';
    result += seg;
  }
  // A path ending in "." or ".." ends in '/': "/a/b/.." gives "/a/".
  if (trailing || result.empty()) result += '/';
  return result;
}

}  // namespace

std::string Url::EffectivePort() const {
  if (!port.empty()) return port;
  // Any scheme other than https gets 80.
  return scheme == "https" ? "443" : "80";
}

std::string Url::HostPort() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return h + ":" + EffectivePort();
}

std::string Url::Authority() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return port.empty() ? h : h + ":" + port;
}

std::string Url::RequestUri() const {
  // An empty path is sent as "/", the form a request line needs.
  std::string out = path.empty() ? "/" : EscapeUnsafe(path);
  if (!raw_query.empty()) out += "?" + EscapeUnsafe(raw_query);
  return out;
}

// The fragment is never written. "//" follows any scheme, even when the host is empty.
std::string Url::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (!host.empty() || !userinfo.empty() || !scheme.empty()) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += Authority();
  }
  out += path;
  if (!raw_query.empty()) out += "?" + raw_query;
  return out;
}

Result<Url> ParseUrl(std::string_view raw) {
  if (raw.empty()) return ParseError(raw, "empty url");
  for (char c : raw) {
    auto u = static_cast<unsigned char>(c);
    // Only ASCII control bytes are refused; bytes of 0x80 and above pass and are escaped later by
    // RequestUri.
    if (u < 0x20 || u == 0x7f) return ParseError(raw, "net/url: invalid control character in URL");
  }
  Url url;
  std::string_view rest = raw;
  // The fragment is cut first, so a '?' or ':' after '#' belongs to it.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (auto colon = rest.find(':'); colon != std::string_view::npos) {
    auto candidate = rest.substr(0, colon);
    // A colon after a '/' or '?' is part of the path or query, not a scheme: "/a:b" stays a path.
    if (candidate.find('/') == std::string_view::npos && candidate.find('?') == std::string_view::npos) {
      if (colon == 0) return ParseError(raw, "missing protocol scheme");
      if (!ValidScheme(candidate)) return ParseError(raw, "first path segment in URL cannot contain colon");
      url.scheme = AsciiLower(candidate);
      rest = rest.substr(colon + 1);
    }
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.raw_query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    rest = rest.substr(2);
    auto slash = rest.find('/');
    auto authority = rest.substr(0, slash);
    PN_CHECK(ParseAuthority(raw, authority, url));
    // Without "//" everything left is the path, as in "mailto:x", whose path is "x".
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  url.path = rest;
  return url;
}

Result<Url> ResolveReference(const Url& base, std::string_view ref) {
  PN_TRY(Url r, ParseUrl(ref));
  if (!r.scheme.empty()) {
    // A reference with its own scheme is used as it stands, apart from its dot segments.
    r.path = r.path.empty() ? r.path : RemoveDotSegments(r.path);
    return r;
  }
  Url out = base;
  out.fragment = r.fragment;
  // A network-path reference keeps only the base scheme.
  if (ref.starts_with("//")) {
    out.userinfo = r.userinfo;
    out.host = r.host;
    out.port = r.port;
    out.path = r.path.empty() ? r.path : RemoveDotSegments(r.path);
    out.raw_query = r.raw_query;
    return out;
  }
  if (r.path.empty()) {
    // A bare "?" clears the base query; a reference with no path and no query, such as "#f", keeps
    // the base path and query.
    if (!r.raw_query.empty() || ref.starts_with('?')) out.raw_query = r.raw_query;
    return out;
  }
  out.raw_query = r.raw_query;
  if (r.path.starts_with('/')) {
    out.path = RemoveDotSegments(r.path);
  } else {
    // The base directory runs up to and including its last '/': base "/a/b/c" with "../d" gives
    // "/a/b/../d", then "/a/d".
    auto dir = base.path.substr(0, base.path.rfind('/') == std::string::npos ? 0 : base.path.rfind('/') + 1);
    out.path = RemoveDotSegments((dir.empty() ? "/" : dir) + r.path);
  }
  return out;
}

std::string QueryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Only letters, digits and "-_.~" pass unchanged; "a b&c" becomes "a+b%26c".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Result<std::string> QueryUnescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      // Both hex digits must be present: "%4" at the end fails, and its message shows at most
      // three bytes.
      if (hi < 0 || lo < 0) return Fail("invalid URL escape \"" + std::string(text.substr(i, 3)) + "\"");
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

Result<Values> ParseQuery(std::string_view query) {
  Values values;
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    // A ';' inside any pair fails the whole query rather than splitting it.
    if (pair.find(';') != std::string_view::npos) return Fail("invalid semicolon separator in query");
    auto eq = pair.find('=');
    PN_TRY(std::string key, QueryUnescape(pair.substr(0, eq)));
    std::string value;
    if (eq != std::string_view::npos) {
      PN_TRY(value, QueryUnescape(pair.substr(eq + 1)));
    }
    // A key without '=' gets an empty value, and a repeated key appends in order of appearance.
    values[key].push_back(std::move(value));
  }
  return values;
}

std::string EncodeValues(const Values& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    for (const auto& value : list) {
      if (!out.empty()) out += '&';
      // Every value is written as key=value, so a key parsed without '=' comes back as "key=".
      out += QueryEscape(key) + "=" + QueryEscape(value);
    }
  }
  return out;
}

}  // namespace pn::net
