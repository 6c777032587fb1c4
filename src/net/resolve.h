#pragma once
// Name lookup bounded by a deadline.
#include <netdb.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "net/conn.h"

namespace pn::net {

struct AddrInfoDeleter {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// The TCP addresses of `host`. "localhost" and names ending in ".localhost"
// are 127.0.0.1 without a lookup. Errors read "dial tcp: lookup <host>: ...".
Result<AddrList> Resolve(const std::string& host, const std::string& port, Deadline deadline);

}  // namespace pn::net
