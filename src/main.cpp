// Entry point: builds the command tree, then hands the arguments after the
// program name to the plug-in start routine.
#include <atomic>

#include "plugin/plugin.h"

// OpenSSL probes the processor's features from the executable's start-up
// code, before main, in every run. Most commands never open a connection
// and each probe costs a trap under virtualisation, so the plug-in links
// with --wrap=OPENSSL_cpuid_setup: the call made before main does nothing,
// and the library's own initialisation, which runs before the first TLS
// connection, makes the real probe.
namespace {
std::atomic<bool> main_started{false};
}

extern "C" void __real_OPENSSL_cpuid_setup();
extern "C" void __wrap_OPENSSL_cpuid_setup() {
  if (main_started.load()) __real_OPENSSL_cpuid_setup();
}

int main(int argc, char** argv) {
  main_started.store(true);
  return pn::plugin::Main(argc, argv);
}
