#include "engine/row_workers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RowWorkers, BandsFollowTheCpuCount) {
  struct Case {
    uint32_t rows;
    int cpus;
    int count;
    RowBand last;
  };
  const Case cases[] = {
      {0, 8, 0, {}},         {98, 1, 1, {0, 98}},   {98, 0, 1, {0, 98}},  {98, 8, 8, {91, 98}},
      {98, 40, 25, {96, 98}}, {3, 5, 3, {2, 3}},    {1, 32, 1, {0, 1}},
  };
  for (const Case& c : cases) {
    RowBand bands[max_row_bands];
    ASSERT_EQ(planRowBands(c.rows, c.cpus, bands), c.count) << c.rows << " rows, " << c.cpus << " cpus";
    if (c.count == 0) continue;
    EXPECT_EQ(bands[0].first, 0u);
    for (int i = 1; i < c.count; ++i) EXPECT_EQ(bands[i].first, bands[i - 1].end);
    EXPECT_EQ(bands[c.count - 1].first, c.last.first);
    EXPECT_EQ(bands[c.count - 1].end, c.last.end);
  }
}

// Each call adds its band's rows to the job's row counts, so every row must end at exactly 1.
void countRows(const void* job, uint32_t first, uint32_t end) {
  int* rows = static_cast<int*>(const_cast<void*>(job));
  for (uint32_t y = first; y < end; ++y) ++rows[y];
}

void* countRowsEntry(void* arg) {
  runRowJob(arg, countRows);
  return nullptr;
}

int eightCpus() { return 8; }
int oneCpu() { return 1; }
int failToStart(void* (*)(void*), void*, uint64_t*) { return 11; }

TEST(RowWorkers, EveryRowRenderedOnceWhateverFails) {
  struct Case {
    CpuCountSource cpus;
    ThreadStarter start;
  };
  for (const Case& c : {Case{eightCpus, nullptr}, Case{oneCpu, nullptr}, Case{eightCpus, failToStart}}) {
    setRowWorkerHooks(c.cpus, c.start);
    for (const uint32_t height : {0u, 3u, 98u}) {
      std::vector<int> rows(height + 1, 0);
      renderRowsInParallel(rows.data(), height, countRows, countRowsEntry);
      for (uint32_t y = 0; y < height; ++y) ASSERT_EQ(rows[y], 1) << y << " of " << height;
      EXPECT_EQ(rows[height], 0);
    }
  }
  setRowWorkerHooks(nullptr, nullptr);
}

}  // namespace
