#pragma once
// One pass of a scene split into horizontal bands, one thread a band, all joined before return.
// The only threads a scene uses: no pool, no queue, no lock; every band writes its own rows.
#include <cstdint>

// The work item handed to one thread: the scene's job record and its band [first_row, end_row).
struct RowJob {
  const void* job;
  uint32_t first_row;
  uint32_t end_row;
};

using RowRenderer = void (*)(const void* job, uint32_t first, uint32_t end);
// A scene's thread entry: runs its row renderer on the RowJob, then frees the RowJob.
using RowThreadEntry = void* (*)(void* row_job);

constexpr int max_row_bands = 32;

struct RowBand {
  uint32_t first = 0;
  uint32_t end = 0;
};

// The bands for rows over cpus usable CPUs: none for 0 rows, one for fewer than 2 CPUs,
// else up to 32 bands of ceil(rows / n) rows. Returns the band count.
int planRowBands(uint32_t rows, int cpus, RowBand (&bands)[max_row_bands]);

// Usable CPUs from the affinity mask; 0 when the query fails.
int usableCpuCount();

// Renders rows [0, rows) of job through the bands; a band whose RowJob or thread cannot be made
// is rendered at once on the calling thread.
void renderRowsInParallel(const void* job, uint32_t rows, RowRenderer render, RowThreadEntry entry);

// The body of every scene's thread entry.
void runRowJob(void* row_job, RowRenderer render);

// Test seams: the CPU count and thread creation can be overridden (nullptr restores them).
using CpuCountSource = int (*)();
using ThreadStarter = int (*)(void* (*entry)(void*), void* arg, uint64_t* handle);
void setRowWorkerHooks(CpuCountSource cpus, ThreadStarter start);
