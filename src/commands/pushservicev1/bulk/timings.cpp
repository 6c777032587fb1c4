/*
 * Measures the calling thread's processor time with the per-thread clock. It appends one line with
 * the decode and encode seconds and the entry count to the file named by the setting, and writes
 * nothing when that file cannot be opened.
 */
#include "commands/pushservicev1/bulk/timings.h"

#include <time.h>

#include <cstdio>
#include <string>

#include "base/settings.h"

namespace pn::commands::pushservicev1::bulk {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  // Example: 1 s and 500000000 ns give 1.5.
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void ReportTimings(double decode_seconds, double encode_seconds, std::size_t entries) {
  std::string path = Setting(kTimingsSetting, "");
  if (path.empty()) return;
  if (std::FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "decode %.6f encode %.6f entries %zu\n", decode_seconds, encode_seconds, entries);
    std::fclose(f);
  }
}

}  // namespace pn::commands::pushservicev1::bulk
