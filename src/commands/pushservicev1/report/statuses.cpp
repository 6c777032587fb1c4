/*
 * Records, under one mutex, what the workers learned of each message position, and lets readers
 * wait on it through one condition variable. Each position holds a 16-bit code: 0 is unfetched, 1
 * is failed, and any higher code indexes a status name that Code interns once. Set and SetFailed
 * count a position's first answer in answers_ and wake every waiter. Finish wakes the waiters
 * without an answer so that WaitFor and WaitChange return, and Reopen clears that before a new
 * round. details_ holds a position's errors, or its single failure text, keyed by position.
 */
#include "commands/pushservicev1/report/statuses.h"

#include <limits>

namespace pn::commands::pushservicev1::report {

// Interns a status name and must be called with mu_ held. names_ starts with two placeholders for
// the reserved codes, so the first new name, say "delivered", gets code 2, the next new one 3, and
// a repeat of "delivered" gets 2 again.
std::uint16_t Statuses::Code(std::string_view status) {
  auto it = by_name_.find(std::string(status));
  if (it != by_name_.end()) return it->second;
  // A service with more distinct statuses than this is not one to trust:
  // the rest share the last name.
  if (names_.size() == std::numeric_limits<std::uint16_t>::max()) return static_cast<std::uint16_t>(names_.size() - 1);
  // A new name's code is names_'s size before the push, so names_[code] is always that name.
  auto code = static_cast<std::uint16_t>(names_.size());
  names_.emplace_back(status);
  by_name_.emplace(std::string(status), code);
  return code;
}

void Statuses::Set(std::size_t i, std::string_view status, std::vector<std::string> errors) {
  {
    std::lock_guard lock(mu_);
    // Only a position's first answer raises answers_; a fetch of the same position in a later
    // round changes the code but not the count.
    if (codes_[i] == kUnfetched) ++answers_;
    codes_[i] = Code(status);
    // An empty error list drops any errors kept from an earlier answer for the same position.
    if (errors.empty())
      details_.erase(static_cast<std::uint32_t>(i));
    else
      details_[static_cast<std::uint32_t>(i)] = std::move(errors);
  }
  changed_.notify_all();
}

void Statuses::SetFailed(std::size_t i, std::string error) {
  {
    std::lock_guard lock(mu_);
    if (codes_[i] == kUnfetched) ++answers_;
    codes_[i] = kFailed;
    // The failure text is kept as a one-element list; FailureOf reads its front.
    details_[static_cast<std::uint32_t>(i)] = {std::move(error)};
  }
  changed_.notify_all();
}

void Statuses::Finish() {
  {
    std::lock_guard lock(mu_);
    finished_ = true;
  }
  changed_.notify_all();
}

void Statuses::Reopen() {
  std::lock_guard lock(mu_);
  finished_ = false;
}

bool Statuses::WaitFor(std::size_t i) {
  std::unique_lock lock(mu_);
  // Ends as soon as position `i` has any answer, a failure included, or Finish was called; the
  // return tells which of the two it was.
  changed_.wait(lock, [&] { return codes_[i] != kUnfetched || finished_; });
  return codes_[i] != kUnfetched;
}

std::size_t Statuses::WaitChange(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  std::size_t seen = answers_;
  // A position answered again does not change answers_, so it does not wake this wait; on timeout
  // the count comes back unchanged.
  changed_.wait_for(lock, timeout, [&] { return answers_ != seen || finished_; });
  return answers_;
}

std::optional<std::string> Statuses::StatusOf(std::size_t i) const {
  std::lock_guard lock(mu_);
  // Codes 0 and 1, unfetched and failed, have no name.
  if (codes_[i] <= kFailed) return std::nullopt;
  return names_[codes_[i]];
}

bool Statuses::Fetched(std::size_t i) const {
  std::lock_guard lock(mu_);
  return codes_[i] > kFailed;
}

std::vector<std::string> Statuses::ErrorsOf(std::size_t i) const {
  std::lock_guard lock(mu_);
  // A failed position's details hold its failure text, not errors, so it gives none here.
  if (codes_[i] <= kFailed) return {};
  auto it = details_.find(static_cast<std::uint32_t>(i));
  return it == details_.end() ? std::vector<std::string>{} : it->second;
}

std::string Statuses::FailureOf(std::size_t i) const {
  std::lock_guard lock(mu_);
  if (codes_[i] != kFailed) return "";
  // at() relies on SetFailed having stored a text for every position with kFailed.
  return details_.at(static_cast<std::uint32_t>(i)).front();
}

std::map<std::string, std::size_t> Statuses::Counts() const {
  std::lock_guard lock(mu_);
  std::vector<std::size_t> per_code(names_.size(), 0);
  // per_code has a slot for every code, the reserved ones included, so unfetched and failed
  // positions are counted without a check.
  for (std::uint16_t code : codes_) ++per_code[code];
  std::map<std::string, std::size_t> out;
  // Starting past kFailed leaves out unfetched and failed positions; a name no position holds any
  // more has count 0 and is skipped.
  for (std::size_t code = kFailed + 1; code < names_.size(); ++code)
    if (per_code[code] > 0) out[names_[code]] = per_code[code];
  return out;
}

std::size_t Statuses::Failures() const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  // Unfetched positions count too: codes {0, 1, 3} give 2.
  for (std::uint16_t code : codes_) n += code <= kFailed;
  return n;
}

}  // namespace pn::commands::pushservicev1::report
