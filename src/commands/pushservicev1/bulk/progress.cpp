/*
 * Shows the progress of a bulk send on a stdio stream, in one of two styles. On a terminal, a
 * single line is redrawn in place with a carriage return and erase-to-end, at most every 100 ms.
 * In a log, a newline-ended line goes out once per interval: ten seconds, or a shorter positive
 * value from the test setting. Update computes the rate from messages accepted in this run over
 * the time since construction. Show writes any other line in the same style, and Clear erases a
 * drawn terminal line, as the destructor does.
 */
#include "commands/pushservicev1/bulk/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/settings.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

constexpr double kLogSeconds = 10;

// The interval of the plain lines: ten seconds, or less for a test.
std::chrono::steady_clock::duration LogInterval() {
  // An empty or non-numeric value reads as 0, which the next line turns into ten seconds; "2.5"
  // gives 2.5 s and "30" gives 10 s.
  double seconds = std::strtod(Setting(kProgressSecondsSetting, "").c_str(), nullptr);
  if (!(seconds > 0) || seconds > kLogSeconds) seconds = kLogSeconds;
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

ProgressLine::ProgressLine(ProgressStyle style, std::FILE* out)
    : style_(style), out_(out), last_(start_), interval_(LogInterval()) {}

ProgressStyle ProgressLine::ForStderr() {
  return ::isatty(STDERR_FILENO) == 1 ? ProgressStyle::kTerminal : ProgressStyle::kLog;
}

double ProgressLine::Elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

std::string FormatDuration(double seconds) {
  // Rounded to whole seconds, with negatives taken as 0. Example: 3725 s gives "1h02m" and 185 s
  // gives "3m05s".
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

void ProgressLine::Update(std::size_t accepted, std::size_t failed, std::size_t total, std::size_t batches) {
  auto now = Clock::now();
  double elapsed = std::chrono::duration<double>(now - start_).count();
  // Messages from before this run are left out. Example: 1200 accepted, 200 earlier, after 50 s
  // gives 20/s.
  double rate = elapsed > 0 && accepted > earlier_ ? static_cast<double>(accepted - earlier_) / elapsed : 0;
  if (style_ == ProgressStyle::kLog) {
    // Once every message is accepted or failed, the log gets no further line.
    if (now - last_ < interval_ || accepted + failed >= total) return;
    last_ = now;
    std::string line = i18n::Tr(
        R"({{.Accepted}} of {{.Total}} {{plural .Total "message" "messages"}} accepted, {{.Failed}} failed, {{.Rate}}/s)",
        {{"Accepted", std::to_string(accepted)},
         {"Total", std::to_string(total)},
         {"Failed", std::to_string(failed)},
         {"Rate", std::to_string(std::lround(rate))}});
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
    return;
  }
  if (batches < 2) return;
  // Skipped within 100 ms of the last drawing, except for the first drawing and once every message
  // is accepted.
  if (drawn_ && accepted < total && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  // Example: 800 left at 20/s gives "40s"; "?" is shown until a rate is known.
  std::string left = rate > 0 ? FormatDuration(static_cast<double>(total - accepted) / rate) : "?";
  std::string line = i18n::Tr(
      R"({{.Accepted}} of {{.Total}} {{plural .Total "message" "messages"}} accepted, {{.Rate}}/s, {{.Left}} left)",
      {{"Accepted", std::to_string(accepted)},
       {"Total", std::to_string(total)},
       {"Rate", std::to_string(std::lround(rate))},
       {"Left", left}});
  // Carriage return, the line, then erase what a longer line left behind.
  std::fprintf(out_, "\r%s\x1b[K", line.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressLine::Show(const std::string& line) {
  auto now = Clock::now();
  if (style_ == ProgressStyle::kLog) {
    // Shares `last_` with Update, so the two together keep the interval.
    if (now - last_ < interval_) return;
    last_ = now;
    std::fprintf(out_, "%s\n", line.c_str());
  } else {
    std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    drawn_ = true;
  }
  std::fflush(out_);
}

void ProgressLine::Clear() {
  // Nothing was drawn, so no escape codes are written.
  if (!drawn_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace pn::commands::pushservicev1::bulk
