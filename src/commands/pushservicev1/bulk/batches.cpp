#include "commands/pushservicev1/bulk/batches.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "commands/pushservicev1/bulk/timings.h"
#include "push/json_writer.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

constexpr int kTooLarge = 413;

struct Range {
  std::size_t begin, end;
  std::size_t size() const { return end - begin; }
};

// The shared state of one send: batches waiting, in flight, and results.
class Scheduler {
 public:
  Scheduler(const BulkInput& input, const BatchPlan& plan, const SendBatch& send, const ProgressUpdate& progress)
      : input_(input), plan_(plan), send_(send), progress_(progress) {
    std::size_t n = input.size();
    out_.accepted.assign(n, 0);
    out_.ids.resize(n);
    if (plan.keep_responses) out_.responses.resize(n);
    std::size_t step = plan.batch_size ? plan.batch_size : std::max<std::size_t>(n, 1);
    for (std::size_t b = 0; b < n || (b == 0 && n == 0); b += step) pending_.push_back({b, std::min(n, b + step)});
    out_.batches = pending_.size();
  }

  BulkOutcome Run() {
    std::size_t workers = std::max<std::size_t>(1, std::min(plan_.parallel, input_.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back([this] { Work(); });
    Work();
    for (auto& t : threads) t.join();
    return std::move(out_);
  }

 private:
  void Work() {
    while (auto range = Take()) {
      if (KnownTooLarge(*range)) continue;
      double start = ThreadCpuSeconds();
      BatchParts parts = MakeBatchParts(input_, range->begin, range->end);
      double spent = ThreadCpuSeconds() - start;
      auto outcome = send_(parts);
      Done(*range, std::move(outcome), spent);
    }
  }

  // The next batch in input order; none once every batch is done. While
  // the size the service takes is being found (a batch refused as too
  // large, none taken since), batches go one at a time: each half is sent
  // only once the one before it is answered, so that large bodies are
  // neither written nor held several at once.
  std::optional<Range> Take() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return (!pending_.empty() && !(sizing_ && in_flight_ > 0)) || in_flight_ == 0; });
    if (pending_.empty()) return std::nullopt;
    Range r = pending_.front();
    pending_.pop_front();
    ++in_flight_;
    return r;
  }

  void Done(Range r, push::Outcome<std::vector<push::MessageResponseModel>> outcome, double encode_seconds) {
    std::lock_guard lock(mu_);
    --in_flight_;
    out_.encode_seconds += encode_seconds;
    bool too_large = !outcome.ok() && outcome.response && outcome.response->GetStatusCode() == kTooLarge;
    if (too_large) refused_bytes_ = std::min(refused_bytes_, BodyBytes(r));
    sizing_ = too_large && r.size() > 1;
    if (too_large && r.size() > 1) {
      Split(r);
    } else if (!outcome.ok()) {
      Fail(outcome.status.error().message());
    } else if (!outcome.decoded || !outcome.result || outcome.result->size() != r.size()) {
      std::size_t got = outcome.result ? outcome.result->size() : 0;
      Fail("The push service answered with " + std::to_string(got) + " results for " + std::to_string(r.size()) +
           " messages.");
    } else {
      Accept(r, *outcome.result);
    }
    if (progress_) progress_(accepted_, input_.size(), out_.batches);
    changed_.notify_all();
  }

  // The halves go first, so that the list still goes out in order.
  void Split(Range r) {
    std::size_t mid = r.begin + r.size() / 2;
    pending_.push_front({mid, r.end});
    pending_.push_front({r.begin, mid});
    ++out_.batches;
  }

  std::size_t BodyBytes(Range r) const { return input_.WrittenBytes(r.begin, r.end) + 3; }

  // A batch at least as large as one the service refused as too large is
  // refused too: it is split at once instead of being written and sent.
  bool KnownTooLarge(Range r) {
    std::lock_guard lock(mu_);
    if (r.size() < 2 || BodyBytes(r) < refused_bytes_) return false;
    --in_flight_;
    Split(r);
    changed_.notify_all();
    return true;
  }

  void Accept(Range r, std::vector<push::MessageResponseModel>& answers) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      out_.accepted[r.begin + i] = 1;
      out_.ids[r.begin + i] = answers[i].MessageID.value_or("");
      if (plan_.keep_responses) push::WriteJSON(out_.responses[r.begin + i], answers[i]);
    }
    accepted_ += r.size();
  }

  void Fail(std::string reason) {
    if (std::find(out_.errors.begin(), out_.errors.end(), reason) == out_.errors.end())
      out_.errors.push_back(std::move(reason));
  }

  const BulkInput& input_;
  const BatchPlan& plan_;
  const SendBatch& send_;
  const ProgressUpdate& progress_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Range> pending_;
  std::size_t in_flight_ = 0;
  std::size_t accepted_ = 0;
  std::size_t refused_bytes_ = SIZE_MAX;  // the smallest body refused as too large
  bool sizing_ = false;                   // the last answer refused a batch as too large
  BulkOutcome out_;
};

}  // namespace

BatchParts MakeBatchParts(const BulkInput& input, std::size_t begin, std::size_t end) {
  static constexpr std::string_view kOpen = "[", kComma = ",", kClose = "]\n";
  BatchParts parts{kOpen};
  for (std::size_t i = begin; i < end;) {
    if (i > begin) parts.push_back(kComma);
    std::size_t last = i;
    while (last + 1 < end && input.JoinedToNext(last)) ++last;
    std::string_view first = input.Written(i), final = input.Written(last);
    parts.emplace_back(first.data(), static_cast<std::size_t>(final.data() + final.size() - first.data()));
    i = last + 1;
  }
  parts.push_back(kClose);
  return parts;
}

std::vector<std::size_t> BulkOutcome::Failed() const {
  std::vector<std::size_t> failed;
  for (std::size_t i = 0; i < accepted.size(); ++i)
    if (!accepted[i]) failed.push_back(i);
  return failed;
}

BulkOutcome SendInBatches(const BulkInput& input, const BatchPlan& plan, const SendBatch& send,
                          const ProgressUpdate& progress) {
  return Scheduler(input, plan, send, progress).Run();
}

}  // namespace pn::commands::pushservicev1::bulk
