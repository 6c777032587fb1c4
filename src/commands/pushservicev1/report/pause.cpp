/*
 * Makes a 429 "too many requests" hold back every request of a run, not just the refused one.
 * InstallPause puts a PauseGate between the client and its old transport. Before each round trip,
 * the gate waits out the shared pause. On a 429 whose Retry-After is at most 30 s, it extends the
 * pause and sends the same request again; a longer wait is recorded as a refusal, and the 429 is
 * returned. Pause keeps a mutex-guarded time until which all workers wait.
 */
#include "commands/pushservicev1/report/pause.h"

#include <algorithm>
#include <thread>

#include "net/retry.h"
#include "trace/printer.h"

namespace pn::commands::pushservicev1::report {
namespace {

constexpr auto kLongestPause = std::chrono::seconds(30);
// A service that keeps refusing is left to the retry layer after this many.
constexpr int kMostPauses = 8;
constexpr auto kTick = std::chrono::milliseconds(100);

class PauseGate final : public net::RoundTripper {
 public:
  PauseGate(std::shared_ptr<net::RoundTripper> inner, std::shared_ptr<Pause> pause)
      : inner_(std::move(inner)), pause_(std::move(pause)) {}

  Result<net::Response> RoundTrip(const net::Request& request) override {
    // This is the time left before the caller's deadline, measured once before the first attempt.
    std::optional<net::Clock::duration> budget;
    if (request.deadline) budget = *request.deadline - net::Clock::now();
    std::optional<net::Request> again;
    for (int pauses = 0;; ++pauses) {
      pause_->WaitOut();
      auto answer = inner_->RoundTrip(again ? *again : request);
      // A transport failure or any status other than 429 goes up unchanged.
      if (!answer || answer->status_code != 429) return answer;
      auto header = answer->header.Get("Retry-After");
      auto wait = header ? net::ParseRetryAfter(*header, std::chrono::system_clock::now()) : std::nullopt;
      // A 429 without a readable Retry-After is left to the retry layer.
      if (!wait) return answer;
      if (*wait > kLongestPause) {
        pause_->Refuse(std::chrono::duration_cast<std::chrono::seconds>(*wait).count());
        return answer;
      }
      // After kMostPauses resends, or once the run is stopped, the 429 goes up as it came.
      if (pauses == kMostPauses || pause_->stopped()) return answer;
      trace::Logger->Printf("The push service asked to wait %vs; every request waits.",
                            {std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*wait).count())});
      pause_->Extend(*wait);
      if (budget) {
        if (!again) again = request;
        // Each resend gets the pause added to the original budget. For example, with 10 s left and
        // a 5 s wait, the new deadline is now + 15 s.
        again->deadline = net::Clock::now() + *wait + *budget;
      }
    }
  }

 private:
  std::shared_ptr<net::RoundTripper> inner_;
  std::shared_ptr<Pause> pause_;
};

}  // namespace

void Pause::Extend(net::Clock::duration wait) {
  std::lock_guard lock(mu_);
  // Taking the later of the two times means a shorter Retry-After never cuts short a pause already
  // set by another worker.
  until_ = std::max(until_, net::Clock::now() + wait);
}

void Pause::WaitOut() {
  for (;;) {
    net::Clock::time_point until;
    {
      std::lock_guard lock(mu_);
      until = until_;
    }
    auto now = net::Clock::now();
    if (now >= until || stop_) return;
    // Sleeping at most one tick means a stop is noticed within 100 ms, even during a long pause.
    std::this_thread::sleep_for(std::min<net::Clock::duration>(until - now, kTick));
  }
}

void InstallPause(::pn::pushservicev1::PushServiceV1& client, std::shared_ptr<Pause> pause) {
  // The new client reuses the old one's transport, under the gate, and its options.
  const auto& old = client.Service.Client;
  client.Service.SetHTTPClient(
      std::make_shared<net::Client>(std::make_shared<PauseGate>(old->transport(), std::move(pause)), old->options()));
}

}  // namespace pn::commands::pushservicev1::report
