#include "net/retry.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <optional>
#include <random>
#include <thread>

#include "base/settings.h"
#include "net/errors.h"
#include "net/pipeline.h"
#include "net/url.h"

namespace pn::net {

namespace {

using SystemTime = std::chrono::system_clock::time_point;

// Any wait beyond this is as good as for ever, and stays far inside the
// clock's range.
constexpr long long kLongestRetryAfter = 1LL << 31;
constexpr Clock::duration kLongestWait = std::chrono::seconds(kLongestRetryAfter);

bool SafeToRepeat(const Request& request) {
  return request.repeatable || request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS";
}

bool RetriableStatus(int code, bool safe) {
  return code == 429 || code == 503 || (safe && (code == 502 || code == 504));
}

// Failures where the request certainly never reached the server.
bool RetriableFailure(const Error& error) {
  FailureKind kind = KindOf(error);
  bool transient = kind == FailureKind::kRefused || kind == FailureKind::kReset || kind == FailureKind::kTls;
  return transient && !RequestSent(error);
}

double Uniform() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

// Full jitter: anywhere from zero to the exponential bound of this retry.
Clock::duration Backoff(const RetryPolicy& policy, int retry) {
  double bound = std::chrono::duration<double>(policy.first_backoff).count() * std::ldexp(1.0, retry);
  bound = std::min(bound, std::chrono::duration<double>(policy.max_backoff).count());
  double fraction = policy.random ? policy.random() : Uniform();
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bound * fraction));
}

// "https://host/path" of the request: no query or user information, which
// may hold secrets.
std::string Where(const Request& request) {
  auto url = ParseUrl(request.url);
  if (!url) return "";
  return url->scheme + "://" + url->Authority() + url->path;
}

std::string Seconds(Clock::duration wait) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1fs", std::chrono::duration<double>(wait).count());
  return text;
}

// The date with a year of five digits or more written in four, which the
// date parser reads: the year itself when it is below 10000 ("02026"),
// else 9999 with `beyond_clock` set, as such a date is later than any wait.
std::string WithShortYear(const std::string& date, bool& beyond_clock) {
  std::size_t start = 0;
  while (start < date.size()) {
    std::size_t end = date.find(' ', start);
    if (end == std::string::npos) end = date.size();
    std::string_view word(date.data() + start, end - start);
    if (word.size() >= 5 && word.find_first_not_of("0123456789") == std::string_view::npos) {
      std::size_t digits = word.find_first_not_of('0');
      std::string_view year = digits == std::string_view::npos ? "0" : word.substr(digits);
      beyond_clock = year.size() > 4;
      std::string shown = beyond_clock ? "9999" : std::string(4 - year.size(), '0') + std::string(year);
      return date.substr(0, start) + shown + date.substr(end);
    }
    start = end + 1;
  }
  return date;
}

struct Plan {
  Clock::duration wait{};
  std::string why;
};

// Whether to try again after this outcome, and after how long.
std::optional<Plan> Decide(const RetryPolicy& policy, const Request& request, const Result<Response>& outcome,
                           int retry) {
  if (!outcome) {
    if (!RetriableFailure(outcome.error())) return std::nullopt;
    return Plan{Backoff(policy, retry), outcome.error().message()};
  }
  if (!RetriableStatus(outcome->status_code, SafeToRepeat(request))) return std::nullopt;
  Plan plan{Backoff(policy, retry), outcome->status};
  if (auto header = outcome->header.Get("Retry-After")) {
    if (auto asked = ParseRetryAfter(*header, policy.now ? policy.now() : std::chrono::system_clock::now())) {
      if (*asked > policy.max_retry_after) return std::nullopt;
      plan.wait = *asked;
    }
  }
  return plan;
}

}  // namespace

Result<int> MaxRetries() {
  auto text = Getenv(kMaxRetriesSetting);
  if (!text) return kDefaultMaxRetries;
  int value = -1;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (text->empty() || ec != std::errc() || end != text->data() + text->size() || value < 0 || value > kMostRetries) {
    return Fail(std::string(kMaxRetriesSetting) + " must be a whole number from 0 to " + std::to_string(kMostRetries) +
                ", not \"" + *text + "\"");
  }
  return value;
}

std::optional<Clock::duration> ParseRetryAfter(const std::string& value, SystemTime now) {
  if (value.empty()) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string::npos) {
    long long seconds = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // Too many digits for any clock is still a wait, longer than any limit.
    if (ec == std::errc::result_out_of_range || seconds > kLongestRetryAfter) return kLongestWait;
    return std::chrono::seconds(seconds);
  }
  // An HTTP date in any of its three forms (IMF-fixdate, RFC 850, asctime),
  // compared in seconds so that no year overflows the clock.
  const std::time_t now_seconds = std::chrono::system_clock::to_time_t(now);
  bool beyond_clock = false;
  const std::string date = WithShortYear(value, beyond_clock);
  for (const char* format : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
    std::tm tm{};
    const char* rest = strptime(date.c_str(), format, &tm);
    if (rest == nullptr || *rest != '\0') continue;
    if (beyond_clock) return kLongestWait;
    const std::time_t when = timegm(&tm);
    if (when - now_seconds > kLongestRetryAfter) return kLongestWait;
    if (when <= now_seconds) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::system_clock::from_time_t(when) - now);
  }
  return std::nullopt;
}

RetryTransport::RetryTransport(std::shared_ptr<RoundTripper> inner, std::shared_ptr<const RetryPolicy> policy)
    : inner_(std::move(inner)), policy_(policy ? std::move(policy) : std::make_shared<const RetryPolicy>()) {}

Result<Response> RetryTransport::RoundTrip(const Request& request) {
  const RetryPolicy& policy = *policy_;
  PN_TRY(int max_retries, policy.max_retries ? Result<int>(*policy.max_retries) : MaxRetries());
  // Each attempt gets the time the first one had.
  std::optional<Clock::duration> budget;
  if (request.deadline) budget = *request.deadline - Clock::now();
  // The first attempt goes as given: a large body is copied only when an
  // attempt is repeated with a fresh deadline.
  std::optional<Request> again;
  for (int retry = 0;; ++retry) {
    auto outcome = inner_->RoundTrip(again ? *again : request);
    if (retry >= max_retries) return outcome;
    auto plan = Decide(policy, request, outcome, retry);
    if (!plan) return outcome;
    std::string line = "Retrying " + request.method + " " + Where(request) + " in " + Seconds(plan->wait) + " (retry " +
                       std::to_string(retry + 1) + " of " + std::to_string(max_retries) + "): " + plan->why;
    if (policy.notice) {
      policy.notice(line);
    } else {
      TraceNote(line);
    }
    if (policy.sleep) {
      policy.sleep(plan->wait);
    } else {
      std::this_thread::sleep_for(plan->wait);
    }
    if (budget) {
      if (!again) again = request;
      again->deadline = Clock::now() + *budget;
    }
  }
}

}  // namespace pn::net
