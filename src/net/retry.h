#pragma once
// Retries of transient faults: one layer of the transport stack, put by
// every Client over its transport, so that each request the program sends
// follows the same rules.
//
// Retried: a connection refused or reset, or a failed TLS handshake, before
// any byte of the request went out; a 429 answer; a 503 answer; a 502 or 504
// answer to a request that is safe to repeat (GET, HEAD, OPTIONS, or one
// marked `repeatable`). Nothing else: a request that went out and whose
// answer was lost is never sent again. The wait is exponential back-off with
// full jitter, or the answer's Retry-After when it is short enough; a longer
// Retry-After ends the retries with that answer.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "net/http.h"

namespace pn::net {

inline constexpr const char* kMaxRetriesSetting = "PN_MAX_RETRIES";
inline constexpr int kDefaultMaxRetries = 2;
inline constexpr int kMostRetries = 10;

struct RetryPolicy {
  std::optional<int> max_retries;  // nullopt: the PN_MAX_RETRIES setting
  Clock::duration first_backoff = std::chrono::milliseconds(500);
  Clock::duration max_backoff = std::chrono::seconds(8);
  Clock::duration max_retry_after = std::chrono::seconds(30);
  // Replaceable for tests; null members use the real ones.
  std::function<void(Clock::duration)> sleep;                  // this thread sleeps
  std::function<double()> random;                              // uniform in [0, 1)
  std::function<std::chrono::system_clock::time_point()> now;  // for Retry-After dates
  std::function<void(const std::string&)> notice;              // null: the trace (TraceNote)
};

// PN_MAX_RETRIES: unset means 2; a whole number from 0 to 10, else an error.
Result<int> MaxRetries();

// The wait a Retry-After value asks for (delay seconds or an HTTP date,
// counted from `now`; a year of five digits or more is as good as for
// ever), or nullopt when the value is neither.
std::optional<Clock::duration> ParseRetryAfter(const std::string& value, std::chrono::system_clock::time_point now);

class RetryTransport final : public RoundTripper {
 public:
  // A null policy means the standard one.
  RetryTransport(std::shared_ptr<RoundTripper> inner, std::shared_ptr<const RetryPolicy> policy);
  Result<Response> RoundTrip(const Request& request) override;

 private:
  std::shared_ptr<RoundTripper> inner_;
  std::shared_ptr<const RetryPolicy> policy_;
};

}  // namespace pn::net
