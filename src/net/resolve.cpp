#include "net/resolve.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>

#include "base/strings.h"
#include "net/errors.h"

namespace pn::net {
namespace {

bool IsLocalhostName(std::string_view name) {
  std::string host = AsciiLower(name);
  if (!host.empty() && host.back() == '.') host.pop_back();
  return host == "localhost" || host.ends_with(".localhost");
}

// One asynchronous lookup. Its buffers must live until the resolver is done
// with them, so a lookup that cannot be cancelled is left to finish alone.
struct Lookup {
  std::string name;
  std::string port;
  addrinfo hints{};
  gaicb cb{};
};

Error LookupError(const std::string& host, int rc) {
  std::string why = rc == EAI_NONAME || rc == EAI_NODATA ? "no such host" : gai_strerror(rc);
  return NetFailure(FailureKind::kNameResolution, "dial tcp: lookup " + host + ": " + why);
}

// IP literals (and localhost names, which stand for 127.0.0.1) need no name
// service: a numeric lookup answers at once, on this thread.
std::optional<Result<AddrList>> ResolveNumeric(const std::string& host, const std::string& port) {
  std::string literal = IsLocalhostName(host) ? "127.0.0.1" : host;
  if (!literal.empty() && literal.front() == '[' && literal.back() == ']')
    literal = literal.substr(1, literal.size() - 2);
  unsigned char buf[sizeof(in6_addr)];
  if (inet_pton(AF_INET, literal.c_str(), buf) != 1 && inet_pton(AF_INET6, literal.c_str(), buf) != 1)
    return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* result = nullptr;
  int rc = getaddrinfo(literal.c_str(), port.c_str(), &hints, &result);
  if (rc != 0) return std::unexpected(LookupError(host, rc));
  return AddrList(result);
}

// The resolver takes any number as a service and keeps its low 16 bits, so
// port 99999 would quietly dial 34463.
bool IsValidPort(const std::string& port) {
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
  return std::stoul(port) <= 65535;
}

}  // namespace

Result<AddrList> Resolve(const std::string& host, const std::string& port, Deadline deadline) {
  if (!IsValidPort(port))
    return std::unexpected(NetFailure(FailureKind::kOther, "dial tcp: address " + port + ": invalid port"));
  if (auto numeric = ResolveNumeric(host, port)) return std::move(*numeric);
  auto* lookup = new Lookup{host, port};
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_flags = AI_NUMERICSERV;
  lookup->cb.ar_name = lookup->name.c_str();
  lookup->cb.ar_service = lookup->port.c_str();
  lookup->cb.ar_request = &lookup->hints;
  gaicb* list[] = {&lookup->cb};
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    delete lookup;
    return std::unexpected(LookupError(host, EAI_SYSTEM));
  }
  for (;;) {
    int rc = gai_error(&lookup->cb);
    if (rc != EAI_INPROGRESS) {
      AddrList found(lookup->cb.ar_result);
      delete lookup;
      if (rc != 0) return std::unexpected(LookupError(host, rc));
      return found;
    }
    timespec wait{1, 0};
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now()).count();
      if (left <= 0) {
        if (gai_cancel(&lookup->cb) == EAI_CANCELED) delete lookup;
        return std::unexpected(NetFailure(FailureKind::kTimeout, "dial tcp: lookup " + host + ": i/o timeout"));
      }
      wait = timespec{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    }
    gai_suspend(list, 1, deadline ? &wait : nullptr);
  }
}

}  // namespace pn::net
