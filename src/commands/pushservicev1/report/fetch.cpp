/*
 * Asks the service for the status of each chosen message, across worker threads, and stores every
 * outcome in the run's statuses. The workers share an atomic cursor into `which`, so each position
 * is claimed by exactly one worker. Each worker sends through the run's client handle with Ask,
 * which turns a 404 naming the unknown-message code into a not-found answer. Record then sorts
 * each answer into one of five cases: not found, failed, not JSON, no status, or a status with its
 * errors. The last worker to leave closes the statuses, while `watch` runs on the calling thread
 * until all workers are joined.
 */
#include "commands/pushservicev1/report/fetch.h"

#include <thread>

#include "commands/pushservicev1/results.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1::report {
namespace {

// The service's code for a message it does not hold (expired or never sent).
constexpr std::string_view kUnknownMessageCode = "FPWSE0008E";

// One status request's outcome as the client handle sees it. An unknown
// message carries no response, so the handle never takes it for a refusal
// of its cached token.
struct Answer {
  Answer(push::Outcome<push::MessageIdStatus> o, std::optional<std::string> reason)
      : outcome(std::move(o)), not_found(std::move(reason)) {}
  // A failure of the client handle's fresh resolution.
  Answer(std::unexpected<Error> failed) : outcome(std::move(failed)) {}

  push::Outcome<push::MessageIdStatus> outcome;
  std::optional<std::string> not_found;  // the service's reason
};
const core::DetailedResponse* ResponseOf(const Answer& answer) { return push::ResponseOf(answer.outcome); }

Answer Ask(push::PushServiceV1& client, const push::GetAppMessageStatusOptions& options) {
  auto outcome = client.GetAppMessageStatus(options);
  // Only a failed request whose 404 body names the unknown-message code takes this path. The
  // service's error message becomes the reason, and the outcome itself is left as a bare failure.
  if (const auto* response = push::ResponseOf(outcome); !outcome && response && UnknownMessage(*response))
    return Answer{Fail(Error()), outcome.error().message()};
  return Answer{std::move(outcome), std::nullopt};
}

void Record(FetchRun& run, std::uint32_t i, Answer answer) {
  // This is checked before the outcome, because an unknown message's outcome is a failure too. The
  // service's reason is stored as the message's only error.
  if (answer.not_found) {
    run.statuses.Set(i, kNotFound, {std::move(*answer.not_found)});
    return;
  }
  if (!answer.outcome) {
    // A failure that comes while a Retry-After too long to wait for is on record stops the whole
    // run, so no worker starts another request. The message itself is still recorded as failed.
    if (run.pause.refused() > 0) run.stop = true;
    run.statuses.SetFailed(i, answer.outcome.error().message());
    return;
  }
  const push::Received<push::MessageIdStatus>& reply = *answer.outcome;
  if (!reply.decoded) {
    run.statuses.SetFailed(i, NotJson(reply.response).message());
    return;
  }
  // A body that parses but has no status field is a failure for that message, not an empty status.
  if (!reply.result || !reply.result->Status) {
    run.statuses.SetFailed(i, i18n::Tr("the answer holds no status"));
    return;
  }
  std::vector<std::string> errors;
  // An absent Errors field gives an empty error list.
  if (reply.result->Errors) errors.assign(reply.result->Errors->begin(), reply.result->Errors->end());
  run.statuses.Set(i, *reply.result->Status, std::move(errors));
}

}  // namespace

bool UnknownMessage(const core::DetailedResponse& response) {
  if (response.GetStatusCode() != 404) return false;
  auto body = response.GetResultAsMap();
  const json::Value* errors = body ? body->find("errors") : nullptr;
  if (!errors || !errors->is_array()) return false;
  for (const json::Value& e : errors->items())
    if (const json::Value* code = e.is_object() ? e.find("code") : nullptr;
        code && code->is_string() && code->text() == kUnknownMessageCode)
      return true;
  return false;
}

void Fetch(FetchRun& run, const std::vector<std::uint32_t>& which, const std::function<void()>& watch) {
  // The statuses are reopened before any worker writes, so a second Fetch over the same run can
  // record again.
  run.statuses.Reopen();
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned> live{0};
  auto work = [&] {
    push::GetAppMessageStatusOptions options;
    options.SetApplicationID(run.app_guid);
    // `stop` is tested before a position is claimed, so a stopped run leaves the remaining
    // positions unasked. Those positions hold neither a status nor a failure.
    for (std::size_t k; !run.stop && (k = next++) < which.size();) {
      std::uint32_t i = which[k];
      options.SetMessageID(std::string(run.ids[i]));
      Record(run, i, run.client.Send(options, Ask));
    }
    // The live count drops once per worker, so only the last worker to leave calls Finish, exactly
    // once.
    if (--live == 0) run.statuses.Finish();
  };
  // The thread count is parallel, capped at the number of positions and raised to at least 1. For
  // example, parallel 8 with 3 positions gives 3 threads, and parallel 0 gives 1.
  unsigned threads = std::max(1u, std::min<unsigned>(run.parallel, static_cast<unsigned>(which.size())));
  // With nothing to ask, no worker would ever bring live to zero, so Finish is called here before
  // watch.
  if (which.empty()) {
    run.statuses.Finish();
    watch();
    return;
  }
  // live is set before any thread starts, so a worker that finishes early cannot bring it to zero
  // while others have yet to begin.
  live = threads;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  watch();
  for (auto& w : workers) w.join();
}

}  // namespace pn::commands::pushservicev1::report
