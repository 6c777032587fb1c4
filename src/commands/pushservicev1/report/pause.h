#pragma once
// The service's "too many requests" as one pause for every worker: a 429
// whose Retry-After is within the 30 s the retries allow holds back every
// request of the run until that moment and sends the refused one again,
// without counting it as a retry. A longer one is handed up unchanged (the
// retry layer then gives up at once) and marks the run as refused.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "net/http.h"
#include "push/push_service.h"

namespace pn::commands::pushservicev1::report {

class Pause {
 public:
  explicit Pause(const std::atomic<bool>& stop) : stop_(stop) {}
  // Sleeps until the pause, if any, is over (or the run is stopped).
  void WaitOut();
  void Extend(net::Clock::duration wait);
  // Seconds of a Retry-After too long to wait for; 0 when none came.
  void Refuse(long long seconds) { refused_ = seconds; }
  long long refused() const { return refused_; }
  bool stopped() const { return stop_; }

 private:
  const std::atomic<bool>& stop_;
  std::mutex mu_;
  net::Clock::time_point until_{};
  std::atomic<long long> refused_{0};
};

// Puts the pause under the retry layer of `client`'s requests.
void InstallPause(::pn::pushservicev1::PushServiceV1& client, std::shared_ptr<Pause> pause);

}  // namespace pn::commands::pushservicev1::report
