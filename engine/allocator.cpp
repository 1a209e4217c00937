#include "engine/allocator.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Each block starts one header after its mapping so the caller's pointer stays 64-byte aligned.
constexpr size_t header_bytes = 64;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer blocks come from the heap at their exact size, so that a write one past
// the end of a plane is reported instead of landing in the slack of the last page.
void* PageAllocator::allocate(size_t bytes) {
  void* block = nullptr;
  return posix_memalign(&block, 64, bytes ? bytes : 1) == 0 ? block : nullptr;
}

void PageAllocator::release(void* block) { free(block); }
#else
void* PageAllocator::allocate(size_t bytes) {
  size_t page = size_t(sysconf(_SC_PAGESIZE));
  size_t total = 0;
  if (__builtin_add_overflow(bytes, header_bytes + page - 1, &total)) return nullptr;
  total -= total % page;
  void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  *static_cast<size_t*>(map) = total;
  return static_cast<char*>(map) + header_bytes;
}

void PageAllocator::release(void* block) {
  if (!block) return;
  char* map = static_cast<char*>(block) - header_bytes;
  munmap(map, *reinterpret_cast<size_t*>(map));
}
#endif

void* GeneralAllocator::allocate(size_t bytes) {
  std::lock_guard lock(mutex_);
  void* p = pages_.allocate(bytes);
  if (p) {
    ++allocations_;
    ++live_;
  }
  return p;
}

void GeneralAllocator::release(void* block) {
  if (!block) return;
  std::lock_guard lock(mutex_);
  pages_.release(block);
  --live_;
}

uint64_t GeneralAllocator::allocations() const {
  std::lock_guard lock(mutex_);
  return allocations_;
}

uint64_t GeneralAllocator::live() const {
  std::lock_guard lock(mutex_);
  return live_;
}
