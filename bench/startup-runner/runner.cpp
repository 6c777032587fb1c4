// pn-bench-startup RUNS COMMAND... : starts each command (one string, split
// at spaces) in turn, RUNS rounds, standard output to /dev/null, and prints
// for each the median wall time from start to reaped, the median processor
// time and minor faults of the child, and the wall ratio to the first
// command: the median of the per-round ratios, so that drift of a shared
// machine hits both sides of each ratio alike.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double wall_us;
  double cpu_us;
  long faults;
};

double Microseconds(const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; }

std::vector<std::string> Words(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

Sample RunOnce(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "pn-bench-startup: cannot start %s\n", argv[0]);
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &end);
  posix_spawn_file_actions_destroy(&actions);
  double wall = (end.tv_sec - start.tv_sec) * 1e6 + (end.tv_nsec - start.tv_nsec) / 1e3;
  return {wall, Microseconds(usage.ru_utime) + Microseconds(usage.ru_stime), usage.ru_minflt};
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pn-bench-startup RUNS COMMAND...\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<std::vector<std::string>> commands;
  for (int i = 2; i < argc; ++i) commands.push_back(Words(argv[i]));
  std::vector<std::vector<Sample>> samples(commands.size());
  for (auto& c : commands) RunOnce(c);  // warm the page cache
  for (int r = 0; r < runs; ++r)
    for (std::size_t c = 0; c < commands.size(); ++c) samples[c].push_back(RunOnce(commands[c]));

  std::printf("%-46s %10s %8s %8s %8s\n", "command", "wall us", "cpu us", "faults", "ratio");
  for (std::size_t c = 0; c < commands.size(); ++c) {
    std::vector<double> wall, cpu, ratio;
    std::vector<long> faults;
    for (int r = 0; r < runs; ++r) {
      wall.push_back(samples[c][r].wall_us);
      cpu.push_back(samples[c][r].cpu_us);
      faults.push_back(samples[c][r].faults);
      ratio.push_back(samples[c][r].wall_us / samples[0][r].wall_us);
    }
    std::printf("%-46s %10.0f %8.0f %8ld %8.2f\n", argv[c + 2], Median(wall), Median(cpu), Median(faults),
                Median(ratio));
  }
  return 0;
}
