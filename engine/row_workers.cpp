/*
 * Splits a row range into contiguous bands and renders each band on its own POSIX thread. When a
 * band's job record or thread cannot be made, that band is rendered on the calling thread instead.
 * The CPU count comes from the affinity mask, and threads start with a fixed stack size; both go
 * through replaceable hooks. Each started thread receives a heap RowJob, which runRowJob frees
 * after rendering, and the caller joins every thread before returning.
 */
#include "engine/row_workers.h"

#include <pthread.h>
#include <sched.h>

#include <cstdlib>

namespace {

// 16 MiB of stack for each band thread, plus a 4096-byte guard area.
constexpr size_t stack_bytes = 16u << 20;
constexpr size_t guard_bytes = 4096;

int affinityCpuCount() {
  cpu_set_t mask;  // 128 bytes: room for 1024 CPUs
  CPU_ZERO(&mask);
  // 0 on failure, which renderRowsInParallel treats like a single CPU.
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return 0;
  return CPU_COUNT(&mask);
}

int startThread(void* (*entry)(void*), void* arg, uint64_t* handle) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return -1;
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_attr_setguardsize(&attr, guard_bytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  // The handle is stored only when creation succeeded; it is cast back to pthread_t for joining.
  if (rc == 0) *handle = uint64_t(thread);
  return rc;
}

CpuCountSource cpu_source = affinityCpuCount;
ThreadStarter thread_starter = startThread;

}  // namespace

int usableCpuCount() { return cpu_source(); }

void setRowWorkerHooks(CpuCountSource cpus, ThreadStarter start) {
  // A null hook restores the default.
  cpu_source = cpus ? cpus : affinityCpuCount;
  thread_starter = start ? start : startThread;
}

int planRowBands(uint32_t rows, int cpus, RowBand (&bands)[max_row_bands]) {
  if (rows == 0) return 0;
  if (cpus < 2) {
    bands[0] = {0, rows};
    return 1;
  }
  const int64_t n = cpus < max_row_bands ? cpus : max_row_bands;
  // Rounded-up band height. Example: 100 rows over 8 CPUs gives 13, so seven bands of 13 rows and
  // a last one of 9. Five rows over 8 CPUs gives five one-row bands, since the loop stops once
  // start reaches rows. 64-bit arithmetic keeps start + per from wrapping near UINT32_MAX.
  const int64_t per = (int64_t(rows) + n - 1) / n;
  int count = 0;
  for (int64_t start = 0; count < n && start < rows; ++count) {
    const int64_t end = start + per < rows ? start + per : rows;
    bands[count] = {uint32_t(start), uint32_t(end)};
    start = end;
  }
  return count;
}

void runRowJob(void* row_job, RowRenderer render) {
  const RowJob* rj = static_cast<const RowJob*>(row_job);
  render(rj->job, rj->first_row, rj->end_row);
  // The block came from posix_memalign, so free releases it.
  free(row_job);
}

void renderRowsInParallel(const void* job, uint32_t rows, RowRenderer render, RowThreadEntry entry) {
  const int cpus = usableCpuCount();
  RowBand bands[max_row_bands];
  const int count = planRowBands(rows, cpus, bands);
  if (cpus < 2) {
    // One CPU or a failed query: the one band (none for 0 rows) here, no thread.
    for (int i = 0; i < count; ++i) render(job, bands[i].first, bands[i].end);
    return;
  }
  uint64_t handles[max_row_bands];
  int started = 0;
  for (int i = 0; i < count; ++i) {
    void* block = nullptr;
    // posix_memalign reports failure by its return value, not errno.
    if (posix_memalign(&block, alignof(RowJob), sizeof(RowJob)) != 0 || block == nullptr) {
      // Rendered here and now, while the bands already handed out keep running.
      render(job, bands[i].first, bands[i].end);
      continue;
    }
    *static_cast<RowJob*>(block) = {job, bands[i].first, bands[i].end};
    // handles is indexed by started, so a band that failed leaves no gap and only threads that
    // exist are joined.
    if (thread_starter(entry, block, &handles[started]) != 0) {
      free(block);
      render(job, bands[i].first, bands[i].end);
      continue;
    }
    ++started;
  }
  for (int i = 0; i < started; ++i) pthread_join(pthread_t(handles[i]), nullptr);
}
