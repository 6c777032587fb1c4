#pragma once
// --journal FILE: a record of a campaign that survives a crash. It names the
// body by a hash of its bytes, and holds, for every batch, that it is being
// sent and, once accepted, its entries and their answers. Each record is
// written and synced before the batch it announces goes out, or before its
// worker's next batch once accepted; a record cut short by a kill is
// dropped when the journal is opened again.
//
//   pn-bulk-journal 1 FINGERPRINT MESSAGES
//   S FIRST COUNT            entries FIRST.. about to be sent
//   A FIRST COUNT            entries FIRST.. accepted; COUNT answer lines follow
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

class Journal {
 public:
  // Opens FILE, or creates it (mode 0600), and reads what it holds.
  static Result<std::unique_ptr<Journal>> Open(const std::string& path);
  ~Journal();

  // Entries an earlier run had accepted, sorted.
  const std::vector<AcceptedRange>& accepted() const { return accepted_; }
  // Entries an earlier run was sending when it stopped: they may have gone
  // out already.
  const std::vector<EntryRange>& in_flight() const { return in_flight_; }

  // Ties the journal to this body: a new journal records it, an existing
  // one must have been made for it.
  Status Bind(std::uint64_t fingerprint, std::uint64_t messages);
  Status Sending(EntryRange range);
  Status Accepted(EntryRange range, const std::vector<std::string>& answers);
  // The answers (compact JSON, one per entry) of an accepted range.
  Status ReadAnswers(const AcceptedRange& range, const std::function<void(std::string_view)>& each) const;

 private:
  Journal(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  Status Load();
  Status Append(const std::string& record);

  std::string path_;
  int fd_;
  bool has_header_ = false;
  std::uint64_t fingerprint_ = 0, messages_ = 0;
  std::vector<AcceptedRange> accepted_;
  std::vector<EntryRange> in_flight_;
  std::mutex mu_;
};

}  // namespace pn::commands::pushservicev1::bulk
