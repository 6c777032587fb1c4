#pragma once
// The status requests of a report: `parallel` workers, each taking the next
// message not yet asked, over the one client handle (kept-alive connections,
// the retries, the pause after a 429, the one fresh resolution after a
// refused cached token).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/pushservicev1/push_client.h"
#include "commands/pushservicev1/report/ids.h"
#include "commands/pushservicev1/report/pause.h"
#include "commands/pushservicev1/report/statuses.h"

namespace pn::commands::pushservicev1::report {

struct FetchRun {
  PushClient& client;
  std::string app_guid;
  const IdList& ids;
  Statuses& statuses;
  Pause& pause;
  std::atomic<bool>& stop;  // no further request starts once set
  unsigned parallel = 8;
};

// Asks the status of the messages at positions `which`; `watch` runs on the
// calling thread meanwhile. Returns once every one is answered or the run
// is stopped (by `stop`, or by a Retry-After too long to wait for, which
// sets `stop` too).
void Fetch(FetchRun& run, const std::vector<std::uint32_t>& which, const std::function<void()>& watch);

// A 404 of the status request that says the message is unknown, as
// opposed to a refusal of the application or the token.
bool UnknownMessage(const core::DetailedResponse& response);

}  // namespace pn::commands::pushservicev1::report
