#pragma once
// An allocator that refuses its next allocation after a given number have succeeded, so a test can
// fail each step of a constructor in turn and see that the steps before it are undone.
#include <cstdint>

#include "engine/allocator.h"

class FailingAllocator : public Allocator {
 public:
  void* allocate(size_t bytes) override {
    if (fail_after == 0) return nullptr;
    if (fail_after > 0) --fail_after;
    return inner.allocate(bytes);
  }
  void release(void* block) override { inner.release(block); }
  GeneralAllocator inner;
  int fail_after = -1;  // allocations still allowed, -1 for all
};

// Runs make with the first, second, ... allocation failing until it succeeds, checking that each
// failed attempt reports OutOfMemory and leaves nothing allocated; destroy frees the success.
// Returns the number of allocations the successful call made (0 when it never succeeded).
template <class Make, class Destroy>
int failEachAllocation(FailingAllocator& alloc, Make make, Destroy destroy, int limit = 64) {
  for (int allowed = 0; allowed < limit; ++allowed) {
    alloc.fail_after = allowed;
    auto made = make(alloc);
    alloc.fail_after = -1;
    if (made) {
      destroy(made.value());
      return allowed;
    }
    if (made.error() != Error::OutOfMemory || alloc.inner.live() != 0) return -1 - allowed;
  }
  return 0;
}
