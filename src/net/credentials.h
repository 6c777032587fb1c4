#pragma once
// What counts as a credential in a request: the header names below (the
// trace masks the same ones) with a value, or a body its maker marked as
// holding one (Request::carries_credentials). Such a request goes over plain
// HTTP only to this machine and follows redirects only within its origin.
#include <string_view>

#include "base/error.h"
#include "net/http.h"
#include "net/url.h"

namespace pn::net {

struct CredentialHeader {
  std::string_view name;
  bool prefix;  // any header whose name begins with `name`
};

// Names compared without regard to letter case.
inline constexpr CredentialHeader kCredentialHeaders[] = {
    {"Authorization", false}, {"Proxy-Authorization", false}, {"X-Auth", true}, {"Appsecret", false}, {"Cookie", false},
};

bool IsCredentialHeader(std::string_view name);
bool CarriesCredentials(const Request& request);

// localhost, 127.0.0.0/8 or ::1 (names that never go through a proxy).
bool IsLoopbackHost(std::string_view host);

// Refuses a request with credentials to a plain-HTTP address beyond this
// machine (FailureKind::kInsecure).
Status CheckCredentialTransport(const Request& request, const Url& url);

}  // namespace pn::net
