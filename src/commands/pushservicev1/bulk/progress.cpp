#include "commands/pushservicev1/bulk/progress.h"

#include <unistd.h>

#include <cmath>

namespace pn::commands::pushservicev1::bulk {

ProgressLine::ProgressLine(bool enabled, std::FILE* out) : enabled_(enabled), out_(out) {}

bool ProgressLine::StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::string FormatDuration(double seconds) {
  long s = std::lround(std::max(0.0, seconds));
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s / 60 % 60);
  else if (s >= 60)
    std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lds", s);
  return text;
}

void ProgressLine::Update(std::size_t accepted, std::size_t total, std::size_t batches) {
  if (!enabled_ || batches < 2) return;
  auto now = Clock::now();
  if (drawn_ && accepted < total && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  double elapsed = std::chrono::duration<double>(now - start_).count();
  double rate = elapsed > 0 ? static_cast<double>(accepted) / elapsed : 0;
  std::string left = rate > 0 ? FormatDuration(static_cast<double>(total - accepted) / rate) : "?";
  // Carriage return, the line, then erase what a longer line left behind.
  std::fprintf(out_, "\r%zu of %zu messages accepted, %.0f/s, %s left\x1b[K", accepted, total, rate, left.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace pn::commands::pushservicev1::bulk
