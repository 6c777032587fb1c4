#pragma once
// The first pass over a bulk body: every entry is checked (nothing is sent
// when any fails) and the batches are planned, bounded by a count and by
// the bytes of their request body. Only the plan is kept: where each batch
// lies in the body, a few dozen bytes a batch.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "commands/pushservicev1/bulk/entries.h"
#include "commands/pushservicev1/bulk/source.h"

namespace pn::commands::pushservicev1::bulk {

// A run of entries in input order: a batch to send, or entries that an
// earlier run's journal holds as accepted.
struct Segment {
  std::uint64_t first = 0;  // entry index, from 0
  std::uint64_t count = 0;
  std::uint64_t raw_begin = 0, raw_end = 0;  // the entries' bytes in the body
  std::uint64_t line = 1;                    // where the first entry starts
  std::uint64_t body_bytes = 0;              // the request body: "[" entries "]\n"
  std::int64_t journal = -1;                 // >= 0: accepted earlier; where its answers are in the journal
  std::uint64_t seal = 0;                    // the sum of its entries' EntrySeal
  bool as_is = true;                         // every entry goes as it stands
};

// An earlier run's accepted entries, sorted by `first`.
struct AcceptedRange {
  std::uint64_t first = 0, count = 0;
  std::int64_t journal = 0;
};

// Messages per batch when --batch-size is not given and the list does not
// fit in one request: what is held per batch in flight (its answer, its
// entries) stays a few MiB however short the messages.
inline constexpr std::size_t kDefaultBatchMessages = 5000;

struct PlanSettings {
  // Messages per request; 0: a list within max_request_bytes in one
  // request, a longer one in batches of kDefaultBatchMessages.
  std::size_t batch_size = 0;
  std::size_t max_request_bytes = 4u << 20;
  std::vector<AcceptedRange> accepted;
  bool fingerprint = false;  // hash the body's bytes
};

struct EntryFault {
  std::uint64_t entry = 0;  // from 0
  std::uint64_t line = 0;   // JSON Lines only; 0 otherwise
  std::string reason;
};

struct Plan {
  InputForm form = InputForm::kArray;
  bool absent = false;  // the body was JSON null: no list at all
  std::uint64_t messages = 0;
  std::vector<Segment> segments;
  std::vector<EntryFault> faults;  // the first kFaultsShown
  std::uint64_t fault_count = 0;
  std::uint64_t fingerprint = 0;

  static constexpr std::size_t kFaultsShown = 20;
  // Messages per batch still to send, in order.
  std::vector<std::uint64_t> BatchSizes() const;
};

// Reads the whole body once. A body that is not a list of messages at all
// fails; entries that cannot be sent are listed in the plan's faults.
Result<Plan> PlanCampaign(const BodySource& source, const PlanSettings& settings);

// The request body bytes of `count` entries whose written forms take
// `entry_bytes` together.
inline std::uint64_t BodyBytes(std::uint64_t count, std::uint64_t entry_bytes) {
  return 3 + entry_bytes + (count > 0 ? count - 1 : 0);
}

}  // namespace pn::commands::pushservicev1::bulk
