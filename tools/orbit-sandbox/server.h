#pragma once
// Starts the sandbox: state folder, certificates, seed, the HTTPS server on
// 127.0.0.1, and its orderly end on a signal or after the set lifetime.
#include <cstddef>
#include <string>

namespace pn::sandbox {

struct ServerOptions {
  int port = 0;                       // 0: any free port
  std::string state_dir;              // certificates, keys, request log
  std::string seed_file;              // empty: the built-in seed
  int exit_after_seconds = 0;         // 0: run until a signal
  std::size_t body_limit = 5u << 20;  // larger request bodies are answered 413
  bool lean = false;                  // large campaigns: big bodies logged by size, messages stored by ID
};

// Runs until stopped; the exit status of the program. Prints one line,
// "orbit-sandbox listening on https://127.0.0.1:PORT", once it accepts
// connections; errors go to the error stream.
int RunServer(const ServerOptions& options);

}  // namespace pn::sandbox
