/*
 * Tests how rows are split into bands and rendered. planRowBands is checked against a table of row
 * and CPU counts. renderRowsInParallel then runs with injected CPU-count and thread-start hooks.
 * recordRows, the row callback, logs in order the bands run on the calling thread, counts those
 * run elsewhere, and writes each row's value into a vector. A threaded run can then be compared
 * with one whose thread starts all fail. The globals seen and starts are shared by the callbacks
 * and reset by runWith, so runs must not overlap.
 */
#include "engine/row_workers.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <vector>

namespace {

TEST(RowWorkers, BandPlanSplitsRowsIntoCeilingBands) {
  struct Case {
    uint32_t rows;
    int cpus;
    int bands;
    RowBand last;
  };
  // Each band is the row count divided by the band count, rounded up, and the last band takes the
  // remainder: 13 rows on 2 CPUs gives 7 rows per band, so 0..7 and 7..13.
  const Case cases[] = {
      {0, 8, 0, {}},            // nothing to render
      {98, 1, 1, {0, 98}},      // one CPU: the whole frame at once
      {98, 0, 1, {0, 98}},      // failed query
      {98, 8, 8, {91, 98}},     // per 13
      {98, 40, 25, {96, 98}},   // at most 32 bands of 4, but the rows run out after 25
      {3, 5, 3, {2, 3}},        // one row each
      {13, 2, 2, {7, 13}},
  };
  for (const Case& c : cases) {
    // Bands are written into caller storage sized max_row_bands.
    RowBand bands[max_row_bands];
    const int n = planRowBands(c.rows, c.cpus, bands);
    ASSERT_EQ(n, c.bands) << c.rows << " rows, " << c.cpus << " cpus";
    if (n == 0) continue;
    EXPECT_EQ(bands[n - 1].first, c.last.first) << c.rows << " rows, " << c.cpus << " cpus";
    EXPECT_EQ(bands[n - 1].end, c.last.end) << c.rows << " rows, " << c.cpus << " cpus";
    // Contiguous, non-empty, from 0.
    uint32_t next = 0;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(bands[i].first, next);
      EXPECT_LT(bands[i].first, bands[i].end);
      next = bands[i].end;
    }
  }
}

// What the renderer saw: calls in order, and on which thread.
struct Seen {
  pthread_t caller;
  int calls = 0;
  int off_caller = 0;
  RowBand bands[64];
  std::vector<uint32_t>* rows = nullptr;
};
Seen seen;

void recordRows(const void* job, uint32_t first, uint32_t end) {
  const uint32_t salt = *static_cast<const uint32_t*>(job);
  // Only calls on the caller's thread are logged in order; calls on other threads run
  // concurrently, so they are just counted atomically.
  if (pthread_equal(pthread_self(), seen.caller)) {
    // The log holds 64 bands; calls beyond that are still counted.
    if (seen.calls < 64) seen.bands[seen.calls] = {first, end};
    ++seen.calls;
  } else {
    __atomic_add_fetch(&seen.off_caller, 1, __ATOMIC_RELAXED);
  }
  // A row's value depends only on the row and the salt, so every band split must produce the same
  // vector.
  for (uint32_t r = first; r < end; ++r) (*seen.rows)[r] = r * 2654435761u ^ salt;
}

void* recordRowsEntry(void* row_job) {
  runRowJob(row_job, recordRows);
  return nullptr;
}

int starts = 0;
// It never starts a thread; it only counts the attempts.
int failingStart(void* (*)(void*), void*, uint64_t*) {
  ++starts;
  return 11;  // EAGAIN
}

int runWith(CpuCountSource cpus, ThreadStarter start, uint32_t rows, std::vector<uint32_t>& out) {
  // Shared state is cleared before every run, so counts from an earlier run cannot leak in.
  seen = {};
  seen.caller = pthread_self();
  seen.rows = &out;
  starts = 0;
  out.assign(rows, 0);
  const uint32_t salt = 0x5eed;
  setRowWorkerHooks(cpus, start);
  renderRowsInParallel(&salt, rows, recordRows, recordRowsEntry);
  // The hooks are cleared again, so no later run inherits this run's hooks.
  setRowWorkerHooks(nullptr, nullptr);
  return seen.calls;
}

TEST(RowWorkers, OneCpuOrFailedQueryRendersOnceOnTheCallingThread) {
  std::vector<uint32_t> out;
  for (CpuCountSource cpus : {+[] { return 1; }, +[] { return 0; }}) {
    // No start is attempted, and one call covers all 98 rows.
    EXPECT_EQ(runWith(cpus, failingStart, 98, out), 1);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(seen.bands[0].first, 0u);
    EXPECT_EQ(seen.bands[0].end, 98u);
  }
  // Zero rows means no call and no thread start.
  EXPECT_EQ(runWith(+[] { return 8; }, failingStart, 0, out), 0);
  EXPECT_EQ(starts, 0);
}

TEST(RowWorkers, FailedThreadsRenderTheirBandsInOrderWithTheSameResult) {
  std::vector<uint32_t> threaded, fallback;
  runWith(+[] { return 8; }, nullptr, 98, threaded);
  // However the bands were spread across threads, all 8 ran exactly once.
  EXPECT_EQ(seen.calls + seen.off_caller, 8);

  EXPECT_EQ(runWith(+[] { return 8; }, failingStart, 98, fallback), 8);
  // There is one start attempt per band, and after each failure the band runs on the caller in
  // order: firsts 0, 13, 26 and so on.
  EXPECT_EQ(starts, 8);
  EXPECT_EQ(seen.off_caller, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(seen.bands[i].first, uint32_t(13 * i));
  EXPECT_EQ(fallback, threaded);
  for (uint32_t r = 0; r < 98; ++r) ASSERT_EQ(threaded[r], (r * 2654435761u) ^ 0x5eedu) << r;
}

}  // namespace
