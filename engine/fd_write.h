#pragma once
// Writing a whole buffer to a file descriptor.
#include <cstddef>

#include "engine/error.h"

// All size bytes of data to fd, or the error of the write that failed (InputOutput for one that
// wrote nothing); a short write is carried on, an interrupted one retried. It calls write only,
// so signal handlers may use it.
Status writeAll(int fd, const void* data, size_t size);
