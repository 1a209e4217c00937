#pragma once
// Counters the benchmark binary keeps by replacing the global operator new, the malloc family and
// pthread_create: what a frame takes from the heap and how many threads a scene starts.
#include <cstdint>

struct HookCounts {
  uint64_t news = 0;     // operator new / new[] calls, every variant
  uint64_t heap = 0;     // malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign, valloc
  uint64_t threads = 0;  // pthread_create calls
};

HookCounts hookCounts();
// False when the malloc family and pthread_create are left alone (sanitizer builds bring their own).
bool heapHooksActive();
