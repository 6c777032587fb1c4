#pragma once
// A RoundTripper that writes every request and response, credentials
// masked, to the current trace log and otherwise passes them through.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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

// Bodies longer than this are shown cut, after masking, with their size.
inline constexpr std::size_t kShownBodyBytes = 64 * 1024;

// HTTP/1.1 text of a request (request line, Host, headers sorted by name,
// blank line) and of a response, without the body. Exposed for tests.
Result<std::string> DumpRequest(const net::Request& request);
std::string DumpResponse(const net::Response& response);

// A body as the trace shows it: credentials masked, then cut to
// kShownBodyBytes on a character boundary, a line saying so after it, then
// control characters escaped (line ends kept). `body` may hold more than
// its first part: a larger body is passed as a prefix with its `size`.
std::string ShownBody(std::string_view body, std::size_t size);

// Installs the trace stage and notes of every HTTP client (net/pipeline.h):
// requests, answers and notes go to the trace log current at the time.
void InstallHttpTrace();

// Local time in RFC 3339 form without fractions ("2020-06-01T09:30:00+02:00").
std::string FormatLocalTime(std::chrono::system_clock::time_point t);

}  // namespace pn::trace
