#pragma once
// The progress line of a bulk send on standard error: messages accepted of
// the total, rate and time left, redrawn in place and cleared at the end.
// Shown only when standard error is a terminal and the list goes out in
// more than one batch, so pipes and logs never see it.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace pn::commands::pushservicev1::bulk {

class ProgressLine {
 public:
  // `enabled`: whether the line may be drawn at all (a terminal).
  explicit ProgressLine(bool enabled, std::FILE* out = stderr);
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Redraws the line (at most every tenth of a second, and always at the
  // end of the list) once there is more than one batch.
  void Update(std::size_t accepted, std::size_t total, std::size_t batches);
  // Removes the line, if it was drawn.
  void Clear();

  // True when standard error is a terminal.
  static bool StderrIsTerminal();

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  std::FILE* out_;
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

// "1h02m", "3m05s", "42s".
std::string FormatDuration(double seconds);

}  // namespace pn::commands::pushservicev1::bulk
