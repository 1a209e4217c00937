#pragma once
// Real-time play in the terminal.
#include "engine/allocator.h"
#include "engine/error.h"
#include "player/sequencer.h"

Status runLive(Allocator& allocator, Demo& demo);

// What the signal path's restore does in turn, for tests: the steps after which another writer on
// the terminal could get its bytes in first.
enum class RestoreStep {
  waiting_for_writer,  // a frame write the writer thread is inside is waited out
  flushed,             // what the terminal had not taken is dropped; the restore follows at once
  wrote,               // a write of the restore returned, whole or not
  waiting_for_room,    // the restore did not get in; a pause before it is tried again
};
// Called at each step on the signal path; null in the program. Tests stand in here for what else
// reaches the terminal meanwhile.
extern void (*restore_step_hook)(RestoreStep step);
