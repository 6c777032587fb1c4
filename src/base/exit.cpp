/*
 * Flushes C++ and C streams, then ends the process, or throws ExitCalled while a nesting counter
 * shows a live ExitTrap.
 */
#include "base/exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace pn {
namespace {
int trap_depth = 0;
}

void Exit(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  if (trap_depth > 0) throw ExitCalled{status};
  std::exit(status);
}

ExitTrap::ExitTrap() { ++trap_depth; }
ExitTrap::~ExitTrap() { --trap_depth; }

}  // namespace pn
