#pragma once
// Writing a whole buffer to a file descriptor.
#include <csignal>
#include <cstddef>

#include "engine/error.h"

// All size bytes of data to fd, or the error of the write that failed (InputOutput for one that
// wrote nothing); a short write is carried on, an interrupted one retried. A non-blocking fd that
// is full is waited for with poll: as long as it takes when wait_ms < 0, else until it has taken
// nothing for wait_ms (SystemResources). It calls write and poll only, so signal handlers may use
// it, with wait_ms 0.
Status writeAll(int fd, const void* data, size_t size, int wait_ms = -1);
// As writeAll with no limit on the wait for a full fd, except that it ends (SystemResources) once
// give_up is non-zero, a flag a signal handler sets: nothing is written after that, and a write the
// signal interrupted is not made again, since on a descriptor another process made blocking it
// would wait for room for good. The flag is looked at every few tens of milliseconds while the fd is
// full, so that a signal taken on another thread is not missed. sent, when given, gets how many
// bytes went out, also when it fails.
Status writeAllUnless(int fd, const void* data, size_t size, const volatile sig_atomic_t& give_up,
                      size_t* sent = nullptr);
