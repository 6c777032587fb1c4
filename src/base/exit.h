#pragma once
// The one way the program ends early. Production code calls pn::Exit, which
// flushes the standard streams and ends the process; tests install a hook
// (ExitTrap) that turns the exit into an exception they can catch.
#include <functional>

namespace pn {

[[noreturn]] void Exit(int status);

// Thrown by Exit while an ExitTrap is alive.
struct ExitCalled {
  int status;
};

// RAII: while alive, Exit throws ExitCalled instead of ending the process.
class ExitTrap {
 public:
  ExitTrap();
  ~ExitTrap();
  ExitTrap(const ExitTrap&) = delete;
  ExitTrap& operator=(const ExitTrap&) = delete;
};

}  // namespace pn
