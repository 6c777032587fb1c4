#pragma once
// The program's one HTTP layer: request and response values, the
// RoundTripper interface that sends one request (wrappable: tracing,
// signing), and the Client that adds time-outs and redirects on top.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace pn::net {

// Header fields in the order they were added; names kept as given, looked
// up without regard to letter case.
class Header {
 public:
  using Field = std::pair<std::string, std::string>;

  void Add(std::string name, std::string value);
  // Replaces every field named `name` (any case) by one field.
  void Set(std::string name, std::string value);
  void Del(std::string_view name);
  std::optional<std::string> Get(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const { return Get(name).has_value(); }
  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

// "content-type" -> "Content-Type".
std::string CanonicalHeaderKey(std::string_view name);

using Clock = std::chrono::steady_clock;

// Every exchange is bounded: connecting (name lookup, TCP, proxy tunnel, TLS
// handshake) by the connect limit, the whole exchange by the overall one.
inline constexpr Clock::duration kConnectTimeout = std::chrono::seconds(10);
inline constexpr Clock::duration kExchangeTimeout = std::chrono::seconds(30);

struct Request {
  std::string method = "GET";
  std::string url;  // absolute: scheme://host[:port]/path?query
  Header header;
  std::string body;
  // More of the body, sent after `body`: views of memory that the caller
  // keeps alive until the request is answered, so that a large body goes
  // out from where it already lies instead of being copied into one string.
  std::vector<std::string_view> body_parts;
  // Set by Client from its time-out; transports give up when it passes.
  std::optional<Clock::time_point> deadline;
  // A POST that may be sent again after a 502, 503 or 504 answer (token
  // requests); GET, HEAD and OPTIONS always may.
  bool repeatable = false;
  // The body carries a credential (API key, refresh token, client secret);
  // such a request, like one with an Authorization header, is never sent
  // over plain HTTP except to a loopback host, and follows redirects only
  // within its origin (net/credentials.h, net/redirect.h).
  bool carries_credentials = false;

  // Bytes of `body` and `body_parts` together.
  std::size_t BodySize() const;
};

struct Response {
  int status_code = 0;
  std::string status;  // "200 OK"
  std::string proto = "HTTP/1.1";
  Header header;
  std::string body;
};

// Sends one request and returns its response. An HTTP error status is a
// response, not an error; errors are for requests that could not be sent
// or answers that could not be read.
class RoundTripper {
 public:
  virtual ~RoundTripper() = default;
  virtual Result<Response> RoundTrip(const Request& request) = 0;
};

struct TransportOptions {
  bool insecure_skip_verify = false;   // no server-certificate checks
  bool proxy_from_environment = true;  // HTTPS_PROXY / HTTP_PROXY / NO_PROXY
  Clock::duration connect_timeout = kConnectTimeout;
};

// The platform default transport: proxies from HTTPS_PROXY / HTTP_PROXY /
// NO_PROXY, server certificates checked against the system CAs
// (SSL_CERT_FILE and SSL_CERT_DIR honoured), connections reused per host.
std::shared_ptr<RoundTripper> DefaultTransport();
std::shared_ptr<RoundTripper> NewTransport(const TransportOptions& options);

struct RetryPolicy;

struct ClientOptions {
  // Whole exchange (redirects and body included) of each attempt; zero or
  // less means the standard limit, which is also the most allowed.
  Clock::duration timeout = kExchangeTimeout;
  int max_redirects = 10;
  // Retries of transient faults (net/retry.h); null: the standard policy.
  std::shared_ptr<const RetryPolicy> retry = nullptr;
};

// A client over a transport: refuses credentials over plain HTTP, retries
// transient faults, applies the time-out and follows redirects (those of a
// request with credentials only within its origin).
class Client {
 public:
  explicit Client(std::shared_ptr<RoundTripper> transport = nullptr, ClientOptions options = {});
  Result<Response> Do(Request request);
  // The transport as given (without the retry layer the client adds).
  const std::shared_ptr<RoundTripper>& transport() const { return transport_; }
  const ClientOptions& options() const { return options_; }

 private:
  std::shared_ptr<RoundTripper> transport_;
  std::shared_ptr<RoundTripper> sender_;  // the retry layer over transport_
  ClientOptions options_;
};

}  // namespace pn::net
