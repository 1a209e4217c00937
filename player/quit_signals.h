#pragma once
// The signals that end the player. They belong to the main thread, which then tears down in
// order: a helper thread is started with them blocked, and inherits that mask.
#include <csignal>

inline constexpr int quit_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Blocks the quit signals on the calling thread; returns the mask to restore after the start.
inline sigset_t blockQuitSignals() {
  sigset_t quiet, previous;
  sigemptyset(&quiet);
  for (int s : quit_signals) sigaddset(&quiet, s);
  pthread_sigmask(SIG_BLOCK, &quiet, &previous);
  return previous;
}

inline void restoreSignalMask(const sigset_t& previous) { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
