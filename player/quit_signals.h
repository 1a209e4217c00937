#pragma once
// The signals that end the player. They belong to the main thread, which then tears down in
// order: a helper thread is started with them blocked, and inherits that mask.
#include <csignal>
#include <cstddef>

inline constexpr int quit_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Room for every ending signal: the fixed ones below and the real-time range.
inline constexpr size_t ending_signal_room = 64;

// The other signals whose default action ends the process: nothing asks for an orderly end with
// them, so whatever must be put right (the terminal, a temporary file) is put right at once in the
// handler, and the signal then goes on to its previous action. The faults are among them, so no
// thread starts with them blocked; they are held only while the terminal is being given back, on
// the thread that gives it back. Fills out (ending_signal_room entries) and returns the count.
inline size_t endingSignals(int* out) {
  static constexpr int fixed[] = {
      SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGXCPU, SIGXFSZ,
#ifdef SIGPWR
      SIGPWR,
#endif
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
      // Faults, a failed assertion's abort, a breakpoint, a refused system call.
      SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS,
  };
  size_t n = 0;
  for (int s : fixed) out[n++] = s;
  // The real-time range is known only at run time: the C library keeps the first few for itself.
  for (int s = SIGRTMIN; s <= SIGRTMAX && n < ending_signal_room; ++s) out[n++] = s;
  return n;
}

// Blocks the quit signals on the calling thread; returns the mask to restore after the start.
inline sigset_t blockQuitSignals() {
  sigset_t quiet, previous;
  sigemptyset(&quiet);
  for (int s : quit_signals) sigaddset(&quiet, s);
  pthread_sigmask(SIG_BLOCK, &quiet, &previous);
  return previous;
}

inline void restoreSignalMask(const sigset_t& previous) { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
