#pragma once
// The progress of a bulk send on standard error. On a terminal: messages
// accepted of the total, rate and time left, redrawn in place and cleared
// at the end, once the list goes out in more than one batch. Elsewhere (a
// CI log): one plain line every ten seconds for a campaign that lasts that
// long, so a log shows it is moving without filling up.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace pn::commands::pushservicev1::bulk {

// Test-only: seconds between the plain lines, when shorter than ten.
inline constexpr const char* kProgressSecondsSetting = "PN_BULK_PROGRESS_SECONDS";

enum class ProgressStyle { kTerminal, kLog };

class ProgressLine {
 public:
  explicit ProgressLine(ProgressStyle style, std::FILE* out = stderr);
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Told after every batch: on a terminal the line is redrawn (at most every
  // tenth of a second, and always at the end of the list) once there is more
  // than one batch; in a log a line goes out when the interval has passed.
  void Update(std::size_t accepted, std::size_t failed, std::size_t total, std::size_t batches);
  // Messages accepted before this run (a resumed campaign): not counted in
  // the rate.
  void SetEarlier(std::size_t accepted) { earlier_ = accepted; }
  // Any other line of progress, shown as Update shows its own: redrawn on a
  // terminal, a plain line at the interval in a log.
  void Show(const std::string& line);
  // Removes the terminal line, if it was drawn.
  void Clear();
  double Elapsed() const;

  // The style for standard error: a terminal or not.
  static ProgressStyle ForStderr();

 private:
  using Clock = std::chrono::steady_clock;
  ProgressStyle style_;
  std::FILE* out_;
  bool drawn_ = false;
  std::size_t earlier_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
  Clock::duration interval_;
};

// "1h02m", "3m05s", "42s".
std::string FormatDuration(double seconds);

}  // namespace pn::commands::pushservicev1::bulk
