#pragma once
// Sending a bulk list in batches: several batches in flight at once, a
// batch the service refuses as too large (413) split in halves down to
// single messages, and a batch that fails for good recorded without
// stopping the others. Results are kept per entry, in input order.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/pushservicev1/bulk/input.h"
#include "push/push_service.h"

namespace pn::commands::pushservicev1::bulk {

namespace push = ::pn::pushservicev1;

// The JSON body of one batch, in parts that point into the input: the
// body goes out from where the entries lie and is never copied whole.
using BatchParts = std::vector<std::string_view>;
// Sends one batch. Called from several threads.
using SendBatch = std::function<push::Outcome<std::vector<push::MessageResponseModel>>(const BatchParts& body)>;

// Told after every batch; called under the scheduler's lock.
using ProgressUpdate = std::function<void(std::size_t accepted, std::size_t total, std::size_t batches)>;

struct BatchPlan {
  std::size_t batch_size = 0;   // messages per batch from the start; 0: the whole list
  std::size_t parallel = 4;     // batches in flight at once
  bool keep_responses = false;  // keep the whole answers (JSON and YAML output), not only the IDs
};

struct BulkOutcome {
  std::vector<char> accepted;    // per entry
  std::vector<std::string> ids;  // per entry, the message ID of an accepted one
  // Per entry, with BatchPlan::keep_responses: the whole answer in its
  // compact JSON form. A record takes 2.5 KB even when empty, its text a
  // fraction of that, so a large campaign's answers fit beside its body.
  std::vector<std::string> responses;
  std::vector<std::string> errors;  // distinct reasons of the failed batches
  std::size_t batches = 0;          // requests that carried messages, splits included
  double encode_seconds = 0;        // processor time spent making batch bodies

  // Input positions (from 0) of the entries not accepted, ascending.
  std::vector<std::size_t> Failed() const;
};

// Sends every entry of `input` once, as `plan` says; never stops early.
BulkOutcome SendInBatches(const BulkInput& input, const BatchPlan& plan, const SendBatch& send,
                          const ProgressUpdate& progress = nullptr);

// The JSON body of entries [begin, end), their written forms as an array,
// in parts: entries that follow each other in the input as they are
// written, a comma apart, go as one part.
BatchParts MakeBatchParts(const BulkInput& input, std::size_t begin, std::size_t end);

}  // namespace pn::commands::pushservicev1::bulk
