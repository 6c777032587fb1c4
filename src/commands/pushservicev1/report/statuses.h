#pragma once
// What a report learned of each message, by input position: a status name
// (kept once, each message holding a small number), and for the few that
// carry them, the errors, the service's reason for "not found" or why the
// status could not be fetched. Written by the workers, read as they go.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pn::commands::pushservicev1::report {

inline constexpr std::string_view kNotFound = "not found";

class Statuses {
 public:
  explicit Statuses(std::size_t count) : codes_(count, kUnfetched) {}

  void Set(std::size_t i, std::string_view status, std::vector<std::string> errors);
  void SetFailed(std::size_t i, std::string error);
  // No worker will write any more: waiters stop waiting. Reopen: a new
  // round of requests begins.
  void Finish();
  void Reopen();

  // Waits until message `i` has an answer; false when it never will.
  bool WaitFor(std::size_t i);
  // Waits until something changes or `timeout` passes; the answers so far.
  std::size_t WaitChange(std::chrono::milliseconds timeout);

  std::size_t size() const { return codes_.size(); }
  bool finished() const {
    std::lock_guard lock(mu_);
    return finished_;
  }
  // The status, or nothing when it could not be fetched (or was not yet).
  std::optional<std::string> StatusOf(std::size_t i) const;
  bool Fetched(std::size_t i) const;
  std::vector<std::string> ErrorsOf(std::size_t i) const;
  // Why the status could not be fetched; "" when it was.
  std::string FailureOf(std::size_t i) const;
  // Messages per status, fetched ones only.
  std::map<std::string, std::size_t> Counts() const;
  std::size_t Failures() const;

 private:
  static constexpr std::uint16_t kUnfetched = 0, kFailed = 1;
  std::uint16_t Code(std::string_view status);  // under mu_

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::size_t answers_ = 0;
  bool finished_ = false;
  std::vector<std::uint16_t> codes_;
  std::vector<std::string> names_{"", ""};
  std::unordered_map<std::string, std::uint16_t> by_name_;
  std::unordered_map<std::uint32_t, std::vector<std::string>> details_;  // errors, or the failure alone
};

}  // namespace pn::commands::pushservicev1::report
