// A stand-alone driver for libFuzzer-style targets, for compilers without
// libFuzzer: runs the seed inputs, then random mutations of them (bit flips,
// byte edits, JSON tokens, splices) until the time is up. Inputs that parse
// as JSON join the pool, which keeps mutations near valid documents. The
// input being run is written to crash-<pid> when a sanitizer reports.
//
//   driver [-max_total_time=SECONDS] [-seed=N] [DIR|FILE]...
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string current;  // the input being run, saved on a sanitizer report

// Runs as the sanitizer's death callback. The pid in the name keeps drivers run side by side from
// overwriting each other's file. If the file cannot be opened, nothing is saved.
void SaveCurrent() {
  const std::string name = "crash-" + std::to_string(::getpid());
  if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(current.data(), 1, current.size(), f);
    std::fclose(f);
    std::fprintf(stderr, "driver: input saved in %s\n", name.c_str());
  }
}

// current must be set before the call, since a report raised during the call reads it from the
// callback.
void Run(const std::string& input) {
  current = input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// An unreadable file yields an empty string, which still joins the pool.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tokens for inserts: JSON punctuation and literals, and edge numbers such as the largest int64
// and one past it. Also an exponent too large for a double, negative zero, escapes for NUL and a
// lone high surrogate, push model field names, a byte that never occurs in UTF-8, and a valid
// two-byte sequence.
constexpr std::string_view kTokens[] = {
    "{",
    "}",
    "[",
    "]",
    "\"",
    ",",
    ":",
    "null",
    "true",
    "false",
    "0",
    "-1",
    "3.5",
    "1e999",
    "-0",
    "9223372036854775807",
    "9223372036854775808",
    "\"\"",
    "\"x\"",
    "\\u0000",
    "\\ud800",
    "{}",
    "[]",
    "[null]",
    "{\"a\":null}",
    "\"badge\"",
    "\"settings\"",
    "\"message\"",
    "\"apns\"",
    "\"gcm\"",
    "\"lights\"",
    "\"target\"",
    "\"deviceIds\"",
    "\"payload\"",
    "\xff",
    "\xc3\xa9",
};

class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : rng_(seed) {}

  // Applies one to six random steps to a copy of s and cuts the result to 65536 bytes, so inserts
  // and duplications cannot grow inputs without bound.
  std::string Mutate(std::string s, const std::vector<std::string>& pool) {
    const int steps = 1 + static_cast<int>(Below(6));
    for (int i = 0; i < steps; ++i) Step(s, pool);
    if (s.size() > 65536) s.resize(65536);
    return s;
  }
  // n == 0 returns 0 rather than taking a modulo by zero.
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }

 private:
  void Step(std::string& s, const std::vector<std::string>& pool) {
    // at ranges from 0 to size inclusive, so inserts can also append.
    const std::size_t at = Below(s.size() + 1);
    switch (Below(7)) {
      case 0:
        if (!s.empty()) s[Below(s.size())] ^= static_cast<char>(1u << Below(8));
        break;
      case 1:
        if (!s.empty()) s[Below(s.size())] = static_cast<char>(Below(256));
        break;
      case 2: s.insert(at, 1, static_cast<char>(Below(256))); break;
      case 3:
        // erase clamps its count at the end of s, so erasing near the end is fine.
        if (!s.empty()) s.erase(Below(s.size()), 1 + Below(8));
        break;
      case 4: s.insert(at, kTokens[Below(std::size(kTokens))]); break;
      case 5:
        if (!s.empty()) {
          const std::size_t from = Below(s.size());
          // Duplicates up to 32 bytes from elsewhere in s; substr clamps at the end.
          s.insert(at, s.substr(from, 1 + Below(32)));
        }
        break;
      // Splice: keeps s up to at and replaces the rest with up to 64 bytes of another pool entry.
      // main keeps the pool non-empty, so the pick is defined.
      default: {
        const std::string& other = pool[Below(pool.size())];
        if (!other.empty()) {
          const std::size_t from = Below(other.size());
          s = s.substr(0, at) + other.substr(from, 1 + Below(64));
        }
      }
    }
  }
  std::mt19937_64 rng_;
};

// Brackets of both kinds share one counter, so only their balance is checked, not their pairing. A
// backslash inside a string skips the next byte.
bool LooksLikeJson(const std::string& s) {
  // Cheap filter: starts with an opening bracket and balances them.
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth < 0) return false;
    }
  }
  return depth == 0 && !in_string && !s.empty() && (s[0] == '{' || s[0] == '[');
}

}  // namespace

int main(int argc, char** argv) {
  long seconds = 60;
  std::uint64_t seed = std::random_device{}();
  std::vector<std::string> pool;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The prefixes are 16 and 6 characters long, so substr takes the number after the equals sign.
    if (arg.starts_with("-max_total_time=")) {
      seconds = std::stol(arg.substr(16));
    } else if (arg.starts_with("-seed=")) {
      seed = std::stoull(arg.substr(6));
    } else if (arg.starts_with("-")) {
      continue;  // libFuzzer options that do not apply here
    } else if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) pool.push_back(ReadFile(entry.path()));
    } else {
      pool.push_back(ReadFile(arg));
    }
  }
  if (pool.empty()) pool.push_back("{}");
  // Set before the seeds run, so a crash on a seed input is saved too.
  __sanitizer_set_death_callback(SaveCurrent);
  std::fprintf(stderr, "driver: seed %llu, %zu inputs, %ld s\n", static_cast<unsigned long long>(seed), pool.size(),
               seconds);
  for (const std::string& input : pool) Run(input);

  Mutator mutator(seed);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::uint64_t runs = 0;
  // The clock is read once per 256 runs, so the loop can overshoot the time limit by up to one
  // batch.
  while (std::chrono::steady_clock::now() < end) {
    for (int batch = 0; batch < 256; ++batch, ++runs) {
      std::string input = mutator.Mutate(pool[mutator.Below(pool.size())], pool);
      Run(input);
      // About one in eight inputs that pass the bracket check join the pool, which is capped at
      // 4096 entries.
      if (pool.size() < 4096 && LooksLikeJson(input) && mutator.Below(8) == 0) pool.push_back(std::move(input));
    }
  }
  // Reached only when the time runs out without a sanitizer ending the process.
  std::fprintf(stderr, "driver: done, %llu runs, pool %zu, no crash\n", static_cast<unsigned long long>(runs),
               pool.size());
  return 0;
}
