/*
 * Counts allocation and thread-start calls by replacing the global operator new and delete set
 * and, outside sanitizer builds, the C malloc family and pthread_create. Each replacement bumps
 * one of three relaxed atomic counters and forwards to a real allocator. hookCounts reads the
 * three counters one by one, so a snapshot taken while other threads allocate need not agree
 * across fields.
 */
#include "bench/hooks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

// Relaxed order is enough: the counters are plain tallies, and nothing else is published through
// them.
std::atomic<uint64_t> new_calls{0};
std::atomic<uint64_t> heap_calls{0};
std::atomic<uint64_t> thread_calls{0};

void countNew() { new_calls.fetch_add(1, std::memory_order_relaxed); }

void* newBlock(std::size_t bytes) {
  countNew();
  // A zero-byte request still gets a real block, since operator new must return a distinct
  // non-null pointer.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* newAligned(std::size_t bytes, std::align_val_t align) {
  countNew();
  void* p = nullptr;
  // posix_memalign rejects alignments below pointer size, so they are raised to sizeof(void*); on
  // a 64-bit target, 4 becomes 8.
  std::size_t a = std::size_t(align) < sizeof(void*) ? sizeof(void*) : std::size_t(align);
  if (posix_memalign(&p, a, bytes ? bytes : 1) != 0) throw std::bad_alloc();
  return p;
}

}  // namespace

HookCounts hookCounts() {
  return {new_calls.load(std::memory_order_relaxed), heap_calls.load(std::memory_order_relaxed),
          thread_calls.load(std::memory_order_relaxed)};
}

// Operator new: counted in every build. The counted malloc below sees these calls too.
void* operator new(std::size_t n) { return newBlock(n); }
void* operator new[](std::size_t n) { return newBlock(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  // The nothrow forms reuse the throwing path and turn bad_alloc into nullptr.
  try {
    return newBlock(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return newBlock(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return newAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return newAligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return newAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return newAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
// Every delete form goes to free, since both new paths take their blocks from malloc or
// posix_memalign; the size and alignment arguments are not needed.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

// The malloc family and pthread_create are replaced in this binary only, forwarding to the C
// library's own entry points. Sanitizer runtimes intercept the same names, so those builds go without.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

bool heapHooksActive() { return false; }

#else

extern "C" {
// The C library's own entry points, so the replacements forward to them without calling
// themselves.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

void countHeap() { heap_calls.fetch_add(1, std::memory_order_relaxed); }

// On a 64-bit target 16 passes, 24 fails the power-of-two test, and 4 is below pointer size.
bool validAlignment(size_t a) { return a >= sizeof(void*) && (a & (a - 1)) == 0; }

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

bool heapHooksActive() { return true; }

extern "C" {

void* malloc(size_t n) noexcept {
  countHeap();
  return __libc_malloc(n);
}
void* calloc(size_t count, size_t n) noexcept {
  countHeap();
  return __libc_calloc(count, n);
}
void* realloc(void* p, size_t n) noexcept {
  countHeap();
  return __libc_realloc(p, n);
}
// free is forwarded uncounted, so the heap counter tallies acquisitions only.
void free(void* p) noexcept { __libc_free(p); }
int posix_memalign(void** out, size_t align, size_t n) noexcept {
  countHeap();
  // A bad alignment returns EINVAL and leaves *out untouched, though the call is already counted.
  if (!validAlignment(align)) return EINVAL;
  void* p = __libc_memalign(align, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* aligned_alloc(size_t align, size_t n) noexcept {
  countHeap();
  // Unlike posix_memalign here, the alignment is passed on without checking.
  return __libc_memalign(align, n);
}
void* memalign(size_t align, size_t n) noexcept {
  countHeap();
  return __libc_memalign(align, n);
}
void* valloc(size_t n) noexcept {
  countHeap();
  // valloc aligns to the page size.
  return __libc_memalign(size_t(sysconf(_SC_PAGESIZE)), n);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*entry)(void*), void* arg) noexcept {
  // Resolved once with RTLD_NEXT, the next definition after this one, in a function-local static,
  // whose initialisation the language makes thread-safe; if the lookup fails, every call returns
  // EAGAIN.
  static CreateFn real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  // Counted before the lookup is checked, so failed starts count too.
  thread_calls.fetch_add(1, std::memory_order_relaxed);
  if (!real) return EAGAIN;
  return real(thread, attr, entry, arg);
}

}  // extern "C"

#endif
