// orbit-sandbox: the platform's token service, resource controller and push
// service over HTTPS on 127.0.0.1, for tests and the demo.
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "server.h"

namespace {

// Printed for --help and after every usage error.
constexpr const char* kUsage =
    "usage: orbit-sandbox [--port N] [--state-dir DIR] [--seed FILE] [--exit-after SECONDS] [--body-limit BYTES] "
    "[--lean]\n"
    "  --port N              port on 127.0.0.1 (default: any free port, printed on start)\n"
    "  --state-dir DIR       certificates, keys and the request log (default: ./.orbit-sandbox)\n"
    "  --seed FILE           accounts, instances, keys and fault rules (default: built-in demo data)\n"
    "  --exit-after SECONDS  stop after this many seconds (default: run until a signal)\n"
    "  --body-limit BYTES    answer larger request bodies with 413 (default: 5242880, 5 MiB)\n"
    "  --lean                for large campaigns: bodies over 64 KiB logged by size alone, messages\n"
    "                        stored without their content\n";

// The whole text must be a decimal number within [min, max]; from_chars takes no leading blank or
// '+', so " 80" and "+80" are refused.
bool ParseInt(std::string_view text, int min, int max, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

}  // namespace

// Parsing stops at the first bad argument with exit code 2, and --help exits at once with 0.
int main(int argc, char** argv) {
  pn::sandbox::ServerOptions options;
  options.state_dir = ".orbit-sandbox";
  // The body limit is read into an int first and copied into the options only when it parses and
  // lies in range.
  int limit = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (flag == "--lean") {
      options.lean = true;
      continue;
    }
    // Every flag except --help and --lean takes the next argument, so a value-taking or unknown
    // flag at the very end stops here.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "orbit-sandbox: %s needs a value\n%s", argv[i], kUsage);
      return 2;
    }
    std::string_view value = argv[++i];
    bool ok = true;
    if (flag == "--port")
      ok = ParseInt(value, 0, 65535, options.port);
    else if (flag == "--exit-after")
      ok = ParseInt(value, 1, 86400 * 7, options.exit_after_seconds);
    else if (flag == "--body-limit")
      ok = ParseInt(value, 1, std::numeric_limits<int>::max(), limit) && (options.body_limit = limit, true);
    else if (flag == "--state-dir")
      options.state_dir = value;
    else if (flag == "--seed")
      options.seed_file = value;
    else
      ok = false;
    // An unknown flag still consumes its value, and an empty value is refused for every flag, for
    // example --state-dir "".
    if (!ok || value.empty()) {
      std::fprintf(stderr, "orbit-sandbox: bad option %s %s\n%s", argv[i - 1], argv[i], kUsage);
      return 2;
    }
  }
  return pn::sandbox::RunServer(options);
}
