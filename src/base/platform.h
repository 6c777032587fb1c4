#pragma once
// What this build runs on, for user-agent headers.
namespace pn::platform {

// Processor architecture in the platform's naming: "amd64", "arm64", ...
constexpr const char* Architecture() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

// Operating system: "linux", "darwin", "windows".
constexpr const char* OperatingSystem() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#else
  return "unknown";
#endif
}

// The compiler's version text, standing for the language run-time's.
constexpr const char* CompilerVersion() { return __VERSION__; }

}  // namespace pn::platform
