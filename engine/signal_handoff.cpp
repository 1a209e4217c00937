#include "engine/signal_handoff.h"

namespace {

// Only these come back by themselves when the faulting instruction runs again; SIGTRAP and SIGSYS
// would not (the breakpoint or system call is already behind).
bool raisedByTheProcessor(int sig, const siginfo_t* info) {
  if (info == nullptr || info->si_code <= 0) return false;  // kill, sigqueue, tgkill, raise
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

}  // namespace

void handSignalOn(int sig, const struct sigaction& previous, const siginfo_t* info) {
  sigaction(sig, &previous, nullptr);
  if (raisedByTheProcessor(sig, info)) return;
  raise(sig);
}
