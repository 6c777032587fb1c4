#pragma once
// The program's one HTTP layer: request and response values, the
// RoundTripper interface that sends one request (wrappable: tracing,
// signing), and the Client that adds time-outs and redirects on top.
#include <chrono>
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

struct Request {
  std::string method = "GET";
  std::string url;  // absolute: scheme://host[:port]/path?query
  Header header;
  std::string body;
  // Set by Client from its time-out; transports give up when it passes.
  std::optional<Clock::time_point> deadline;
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
  bool insecure_skip_verify = false;  // no server-certificate checks
};

// The platform default transport: proxies from HTTPS_PROXY / HTTP_PROXY /
// NO_PROXY, server certificates checked against the system CAs
// (SSL_CERT_FILE and SSL_CERT_DIR honoured), connections reused per host.
std::shared_ptr<RoundTripper> DefaultTransport();
std::shared_ptr<RoundTripper> NewTransport(const TransportOptions& options);

struct ClientOptions {
  std::chrono::milliseconds timeout{0};  // whole exchange; 0: none
  int max_redirects = 10;
};

// A client over a transport: applies the time-out and follows redirects.
class Client {
 public:
  explicit Client(std::shared_ptr<RoundTripper> transport = nullptr, ClientOptions options = {});
  Result<Response> Do(Request request);
  const std::shared_ptr<RoundTripper>& transport() const { return transport_; }
  const ClientOptions& options() const { return options_; }

 private:
  std::shared_ptr<RoundTripper> transport_;
  ClientOptions options_;
};

}  // namespace pn::net
