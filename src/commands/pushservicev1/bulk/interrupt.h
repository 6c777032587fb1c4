#pragma once
// SIGINT, SIGTERM and SIGHUP during a campaign: the first is noted (no new
// batch starts, the batches in flight may finish, what was done is said);
// a second one ends the process at once, as the signal would have.
#include <csignal>

namespace pn::commands::pushservicev1::bulk {

// The handlers, installed for the guard's lifetime.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction old_[3];
};

// The first signal received, or 0.
int InterruptSignal();

// The three signals blocked in the calling thread for the blocker's
// lifetime: threads started meanwhile keep them blocked, so that the
// signals reach the thread that waits for them.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace pn::commands::pushservicev1::bulk
