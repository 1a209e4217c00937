#pragma once
// Canvas planes on the process heap, each block exactly its size, so that the sanitizer build
// flags a write one past a plane (page-backed blocks would hide it in their slack).
#include <cstdlib>

#include "engine/allocator.h"

class HeapAllocator : public Allocator {
 public:
  void* allocate(size_t bytes) override {
    void* p = nullptr;
    return posix_memalign(&p, 64, bytes == 0 ? 1 : bytes) == 0 ? p : nullptr;
  }
  void release(void* block) override { std::free(block); }
};
