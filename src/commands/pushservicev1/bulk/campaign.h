#pragma once
// A campaign (send-in-bulk) in two passes over its body: Prepare reads and
// checks every entry and plans the batches (nothing is sent when an entry
// fails); Send reads each batch again and sends it, several at once, and
// prints the answers in input order as they come. Memory stays bounded by
// the batches in flight, whatever the size of the body.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "commands/pushservicev1/bulk/batch_body.h"
#include "commands/pushservicev1/bulk/journal.h"
#include "commands/pushservicev1/bulk/plan.h"
#include "commands/pushservicev1/bulk/printout.h"
#include "commands/pushservicev1/bulk/source.h"
#include "commands/pushservicev1/commands.h"
#include "output/utilities.h"
#include "push/push_service.h"

namespace pn::commands::pushservicev1::bulk {

namespace push = ::pn::pushservicev1;

inline constexpr std::size_t kDefaultMaxRequestBytes = 4u << 20;

struct CampaignFlags {
  std::string body;  // the --body value
  bool body_is_file = false;
  std::string batch_size, parallel, max_request_bytes, save_failed, journal;
  bool dry_run = false;
  std::string format, query;  // --output, --query
};

// Sends one batch body; the answer as its text. Called from several threads.
using SendBatch = std::function<push::Outcome<std::string>(const BatchParts& body)>;

class Dispatcher;

class Campaign : public std::enable_shared_from_this<Campaign> {
 public:
  // Reads the flags and the whole body once. Fails on a bad flag, an
  // unreadable body, a journal for another body, or entries that cannot be
  // sent (listed by input position).
  static Result<std::shared_ptr<Campaign>> Prepare(const CampaignFlags& flags);

  // Ties the journal, if any, to the resolved instance (its GUID), the
  // account and the API endpoint: a journal of another is refused.
  Status BindJournal(std::string instance, std::string account, std::string endpoint);

  // The body was JSON null: no list to send at all.
  bool absent() const { return plan_.absent; }

  // --dry-run: the message count and the batches, in the chosen form.
  Status PrintPlan(output::Utilities& utils) const;
  // Sends every batch and prints what was accepted; what was not is the
  // error (listed by input position). After SIGINT, SIGTERM or SIGHUP (an
  // InterruptGuard installed) the error carries EndedBySignal, the summary
  // already said. `send` may outlive the call in a batch cut off in flight.
  Status Send(output::Utilities& utils, const SendBatch& send);

 private:
  Campaign() = default;
  Status Interrupted(output::Utilities& utils, Dispatcher& dispatcher, int signal);
  std::string HowToGoOn(bool sent, const std::vector<EntryRange>& failed) const;
  // Writes --save-failed, if given; a line saying why it failed, or nothing.
  std::string SaveWhatFailed(const std::vector<EntryRange>& failed) const;

  CampaignFlags flags_;
  BodySource source_;
  std::unique_ptr<Journal> journal_;
  Plan plan_;
  std::size_t parallel_ = 4;
  std::size_t batch_size_ = 0;
  double check_seconds_ = 0;
};

// A service's refusal naming entries by their index in a batch ("[4999]",
// from 0) rewritten with their input positions (from 1) for a batch that
// starts at entry index `first`.
std::string WithInputPositions(std::string_view reason, std::uint64_t first);

}  // namespace pn::commands::pushservicev1::bulk
