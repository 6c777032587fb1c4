/*
 * Installs handlers for SIGINT, SIGTERM and SIGHUP that note the first signal in an atomic and let
 * a second one end the process. SignalsBlocked masks the same signals in the calling thread and
 * restores the old mask when it goes.
 */
#include "commands/pushservicev1/bulk/interrupt.h"

#include <pthread.h>

#include <atomic>

namespace pn::commands::pushservicev1::bulk {
namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> received{0};

void OnSignal(int signal) {
  int none = 0;
  // This succeeds only while nothing is stored, so only the first signal is recorded.
  if (received.compare_exchange_strong(none, signal)) return;
  // The second one: ended by the signal itself, once this handler returns.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

sigset_t Set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  // Each guard starts with no signal noted.
  received = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &old_[i]);
}

InterruptGuard::~InterruptGuard() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &old_[i], nullptr);
}

int InterruptSignal() { return received.load(); }

SignalsBlocked::SignalsBlocked() {
  sigset_t set = Set();
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalsBlocked::~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace pn::commands::pushservicev1::bulk
