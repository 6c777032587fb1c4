/*
 * Decides whether a request carries a credential and refuses to send one over plain HTTP beyond
 * loopback; CheckCredentialTransport combines the scheme test, IsLoopbackHost and
 * CarriesCredentials.
 */
#include "net/credentials.h"

#include <cctype>
#include <string>

#include "base/strings.h"
#include "net/conn.h"
#include "net/errors.h"

namespace pn::net {
namespace {}  // namespace

bool IsCredentialHeader(std::string_view name) {
  for (const CredentialHeader& header : kCredentialHeaders) {
    // A prefix entry matches any longer name, so "X-Auth-Token" counts; an exact entry needs equal
    // length, so "Cookie2" does not.
    if (StartsWithIgnoreCase(name, header.name) && (header.prefix || name.size() == header.name.size())) return true;
  }
  return false;
}

bool CarriesCredentials(const Request& request) {
  if (request.carries_credentials) return true;
  for (const auto& [name, value] : request.header.fields()) {
    // A credential header with an empty value does not count.
    if (!value.empty() && IsCredentialHeader(name)) return true;
  }
  return false;
}

bool IsLoopbackHost(std::string_view host) {
  std::string name = AsciiLower(host);
  if (!name.empty() && name.back() == '.') name.pop_back();
  // Brackets around an IPv6 literal are dropped, so "[::1]" compares as "::1"; the size check
  // leaves "[]" as it is.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  // Only names that never go through a proxy count (proxy.h).
  return name == "localhost" || IsLoopbackIp(name);
}

Status CheckCredentialTransport(const Request& request, const Url& url) {
  if (url.scheme != "http" || IsLoopbackHost(url.host) || !CarriesCredentials(request)) return {};
  return std::unexpected(NetFailure(FailureKind::kInsecure,
                                    "refused to send credentials over plain HTTP; use an https:// address "
                                    "(http:// is accepted only for this machine: localhost, 127.0.0.0/8, ::1)"));
}

}  // namespace pn::net
