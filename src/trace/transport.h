#pragma once
// A RoundTripper that writes every request and response, credentials
// masked, to the current trace log and otherwise passes them through.
#include <memory>

#include "net/http.h"

namespace pn::trace {

class TraceLoggingTransport final : public net::RoundTripper {
 public:
  explicit TraceLoggingTransport(std::shared_ptr<net::RoundTripper> rt) : rt_(std::move(rt)) {}
  Result<net::Response> RoundTrip(const net::Request& request) override;

 private:
  std::shared_ptr<net::RoundTripper> rt_;
};

// Over `rt`, or over the default transport when `rt` is null.
std::shared_ptr<TraceLoggingTransport> NewTraceLoggingTransport(std::shared_ptr<net::RoundTripper> rt = nullptr);

// HTTP/1.1 text of a request (request line, Host, headers sorted by name,
// blank line, body when `with_body`) and of a response. Exposed for tests.
Result<std::string> DumpRequest(const net::Request& request, bool with_body);
std::string DumpResponse(const net::Response& response, bool with_body);

// Local time in RFC 3339 form without fractions ("2020-06-01T09:30:00+02:00").
std::string FormatLocalTime(std::chrono::system_clock::time_point t);

}  // namespace pn::trace
