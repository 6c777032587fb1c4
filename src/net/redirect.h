#pragma once
// Where a redirect may take a request. A request with credentials
// (net/credentials.h) follows one only within its origin: the same scheme,
// host and port, the scheme's default port filled in. Anywhere else the
// redirect ends the request, before anything is sent there: following it
// without the credential would only earn a refusal.
#include <string>

#include "base/error.h"
#include "net/http.h"
#include "net/url.h"

namespace pn::net {

bool IsRedirect(int code);

// Scheme and host in lower case (without a final dot), the port as a number
// with the scheme's default filled in.
bool SameOrigin(const Url& a, const Url& b);

// "scheme://host[:port]/path": what an error names, without user
// information or query, which may hold secrets, and with control
// characters escaped.
std::string Address(const Url& url);

// Fails (FailureKind::kInsecure) when `request`, now at `from`, carries a
// credential and `to` is another origin.
Status CheckRedirect(const Request& request, const Url& from, const Url& to);

}  // namespace pn::net
