#pragma once
// Passing a caught signal on to the action that was in place before ours, once our handler has
// put right what the signal would otherwise leave behind (a raw terminal, a temporary file).
#include <signal.h>

// Async-signal-safe; call it from a handler installed with SA_SIGINFO, on whatever thread took the
// signal. Puts previous back for sig. A fault the processor raised (SIGSEGV, SIGBUS, SIGFPE or
// SIGILL with a positive si_code) is then simply returned from: the instruction runs again and
// faults under the previous action, so a core dump or a sanitizer's report shows the real place.
// Anything else (kill, raise, abort, SIGTRAP, SIGSYS) is raised again; it is blocked while our
// handler runs and arrives as the handler returns. info may be null (treated as sent).
void handSignalOn(int sig, const struct sigaction& previous, const siginfo_t* info);
