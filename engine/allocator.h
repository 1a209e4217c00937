#pragma once
// Explicit allocators: every record and buffer of a run comes from one passed in by the caller.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

class Allocator {
 public:
  virtual ~Allocator() = default;
  // 64-byte aligned block, or nullptr when the memory cannot be had.
  virtual void* allocate(size_t bytes) = 0;
  // Gives back a block from allocate; nullptr is ignored.
  virtual void release(void* block) = 0;

  // Room for count values of T (uninitialised), or nullptr when the byte count overflows
  // or the memory cannot be had.
  template <class T>
  T* allocArray(uint64_t count) {
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, uint64_t(sizeof(T)), &bytes) || bytes > (uint64_t(1) << 47))
      return nullptr;
    return static_cast<T*>(allocate(size_t(bytes)));
  }
  // One value-initialised T, or nullptr.
  template <class T>
  T* create() {
    void* p = allocate(sizeof(T));
    return p ? new (p) T{} : nullptr;
  }
  template <class T>
  void destroy(T* p) {
    if (!p) return;
    p->~T();
    release(p);
  }
};

// Takes whole pages from the operating system for each block; used bare for start-up pictures.
class PageAllocator : public Allocator {
 public:
  void* allocate(size_t bytes) override;
  void release(void* block) override;
};

// The run's general allocator: page-backed, guarded by its own mutex, and counting what it hands
// out so that a benchmark can check that steady-state frames allocate nothing.
class GeneralAllocator : public Allocator {
 public:
  void* allocate(size_t bytes) override;
  void release(void* block) override;
  uint64_t allocations() const;  // blocks handed out since construction
  uint64_t live() const;         // blocks not yet released

 private:
  mutable std::mutex mutex_;  // guards the two counters and serialises the page calls
  PageAllocator pages_;
  uint64_t allocations_ = 0;
  uint64_t live_ = 0;
};
