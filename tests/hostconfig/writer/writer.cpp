// Rewrites the host's main configuration file until it is killed, the way a
// token renewal does (two raw writes per round), or with full writes when
// started with "full". The configuration directory comes from
// ORBIT_CONFIG_HOME.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostconfig/core_config.h"

int main(int argc, char** argv) {
  const bool full = argc > 1 && std::strcmp(argv[1], "full") == 0;
  const std::string tag = argc > 2 ? argv[2] : "w";
  auto config = pn::hostconfig::NewCoreConfig([](const pn::Error& err) {
    std::fprintf(stderr, "configuration error: %s\n", err.message().c_str());
    std::exit(2);
  });
  for (long round = 0;; ++round) {
    std::string n = tag + "-" + std::to_string(round);
    if (full) {
      config->SetTrace("trace-" + n);
    } else {
      config->SetIAMToken("Bearer token-" + n);
      config->SetIAMRefreshToken("refresh-" + n);
    }
  }
}
