#pragma once
// Kills processes in the middle of saving a file, to show that a kill -9
// never leaves a broken file or a temporary file behind.
#include <functional>

namespace pn::testing {

// Forks `rounds` children that each call `save(n)` for n = 0, 1, 2, ...
// until killed, and kills each with SIGKILL a few milliseconds after its
// first save, so that kills land inside later saves. Forking keeps a hundred
// rounds fast. `check` runs after each kill; the loop stops at the first
// failure.
void KillDuringSaves(int rounds, const std::function<void(long)>& save, const std::function<void()>& check);

}  // namespace pn::testing
