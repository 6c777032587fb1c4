#pragma once
// --wait DURATION --until STATUS[,STATUS...]: the statuses asked again,
// with a back-off from 1 s doubling to 30 s, for the messages not yet in
// one of the given statuses, until all are or the time is up. An interrupt
// (SIGINT) ends the waiting with the report so far.
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "commands/pushservicev1/report/fetch.h"

namespace pn::commands::pushservicev1::report {

struct WaitFlags {
  std::chrono::seconds duration{0};
  std::set<std::string, std::less<>> until;
};

// "90s", "10m", "1h", or parts of them in that order ("1h30m").
Result<std::chrono::seconds> ParseDuration(std::string_view text);
// Both flags or neither; nothing when neither was given.
Result<std::optional<WaitFlags>> ParseWaitFlags(const std::string& wait, const std::string& until);

// Makes SIGINT set `stop` instead of ending the process.
void StopOnInterrupt(std::atomic<bool>& stop);

// Fetches every status, then again those not in `flags.until`, until none
// is left or the time is up; progress on standard error. The positions
// still pending at the end.
std::vector<std::uint32_t> WaitForStatuses(FetchRun& run, const WaitFlags& flags);

}  // namespace pn::commands::pushservicev1::report
