#pragma once
// Real-time play in the terminal.
#include <sys/types.h>

#include <cstddef>

#include "engine/allocator.h"
#include "engine/error.h"
#include "player/sequencer.h"

Status runLive(Allocator& allocator, Demo& demo);

// What giving the terminal back does in turn, for tests: the steps after which another writer on
// the terminal could get its bytes in first, or another thread's give-back be under way; and the
// main thread's taking of it for play.
enum class RestoreStep {
  waiting_for_holder,  // another thread has the turn at the terminal; this one waits
  waiting_for_writer,  // a frame write the writer thread is inside is waited out
  mode_given_back,     // the terminal's mode is back; the text follows at once
  wrote,               // a write of the restore returned, whole or not
  flushed,             // what the terminal had not taken is dropped; the restore follows at once
  taking,              // the main thread, in the turn, has set raw mode; the terminal is play's next
};
// Called at each step, on whatever thread takes it; null in the program. Tests stand in here for
// what else reaches the terminal meanwhile.
extern void (*restore_step_hook)(RestoreStep step);
// The restore's write: write(2) in the program. Tests put a stand-in here to see each one.
extern ssize_t (*restore_write_call)(int fd, const void* data, size_t size);
// The clock that giving the terminal back reads for its waits and deadlines: the system's
// monotonic clock (systemClockNow) in the program. Tests put a stand-in here to hold time back.
extern __int128 (*restore_clock_call)();
