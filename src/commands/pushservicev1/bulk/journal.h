#pragma once
// --journal FILE: a record of a campaign that survives a crash. It names
// what it describes (the body by a hash of its bytes, the instance, the
// account and the API endpoint) and holds, for every batch, that it is being
// sent and how it ended: accepted, with its entries' answers, or refused.
// Each record is written and synced before the batch it announces goes out,
// or before its worker's next batch once answered; a record cut short by a
// kill is dropped when the journal is opened again.
//
//   pn-bulk-journal 2 {"fingerprint":"HEX","messages":N,"instance":"GUID","account":"ID","endpoint":"URL"}
//   N SECONDS                a run starts sending (Unix time)
//   S FIRST COUNT            entries FIRST.. about to be sent
//   A FIRST COUNT            entries FIRST.. accepted; COUNT answer lines follow
//   R FIRST COUNT            entries FIRST.. refused (a 4xx answer): not processed
//
// A batch announced and never answered may have been processed; sent again,
// its entries stay "possibly sent twice" for good.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "commands/pushservicev1/bulk/flags.h"
#include "commands/pushservicev1/bulk/plan.h"

namespace pn::commands::pushservicev1::bulk {

// What a journal describes.
struct JournalBinding {
  std::uint64_t fingerprint = 0, messages = 0;
  std::string instance, account, endpoint;
};

// Entries possibly sent twice, by the start (Unix time) of the run that
// first sent them without an answer.
struct SentTwice {
  std::int64_t run_started = 0;
  std::vector<EntryRange> ranges;
};

class Journal {
 public:
  // Reads FILE when it exists. `read_only` (a dry run): the file is never
  // created nor changed.
  static Result<std::unique_ptr<Journal>> Open(const std::string& path, bool read_only);
  ~Journal();

  // Entries an earlier run had accepted, sorted.
  const std::vector<AcceptedRange>& accepted() const { return accepted_; }
  std::uint64_t accepted_count() const;

  // The journal must describe this body, when it describes one already.
  Status CheckBody(std::uint64_t fingerprint, std::uint64_t messages) const;
  // Ties the journal to what it describes: a new journal records it (not
  // when read-only), an existing one must have been made for it.
  Status Bind(const JournalBinding& binding);
  // A run starts sending.
  Status StartRun();
  Status Sending(EntryRange range);
  Status Accepted(EntryRange range, const std::vector<std::string>& answers);
  Status Refused(EntryRange range);
  // The answers (compact JSON, one per entry) of an accepted range.
  Status ReadAnswers(const AcceptedRange& range, const std::function<void(std::string_view)>& each) const;
  // Every entry possibly sent twice so far, this run's sends included.
  std::vector<SentTwice> SentTwiceSoFar();

 private:
  Journal(std::string path, int fd, bool read_only) : path_(std::move(path)), fd_(fd), read_only_(read_only) {}
  Status Load();
  Status ReadHeader(const std::string& line);
  Status Append(const std::string& record);
  // Applies a record to the entries' states (mu_ held, or while loading).
  void Apply(char kind, EntryRange range);

  enum State : std::uint8_t { kNotSent, kInFlight, kAcceptedState, kRefusedState };

  std::string path_;
  int fd_;  // -1: no file yet
  bool read_only_;
  bool has_header_ = false;
  JournalBinding bound_;
  std::vector<AcceptedRange> accepted_;
  std::vector<std::int64_t> runs_;                   // start of each run
  std::vector<std::uint8_t> state_;                  // per entry
  std::vector<std::uint16_t> sent_by_, twice_from_;  // run index + 1; 0: none
  std::mutex mu_;
};

}  // namespace pn::commands::pushservicev1::bulk
