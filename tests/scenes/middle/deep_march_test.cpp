/*
 * Checks the row renderer for DeepJob. The eight-lane path must give the same bits as the one-lane
 * path. Any split of the rows into bands, and a threaded run, must give the same picture as one
 * pass. Empty or reversed bands and zero width must write nothing, and every channel must stay
 * within the job's gain, with the glow's green half the colour's. jobFor points a job at a
 * canvas's planes.
 */
#include "scenes/middle/deep_march.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/row_workers.h"
#include "tests/support/guarded_canvas.h"

namespace {

DeepJob jobFor(Canvas& canvas, float time) {
  DeepJob job;
  // Both planes are the canvas's own, so the renderer writes straight into the guarded memory.
  job.color = canvas.color;
  job.color_len = canvas.pixel_count;
  job.glow = canvas.glow;
  job.glow_len = canvas.pixel_count;
  job.width = int32_t(canvas.width);
  job.height = int32_t(canvas.height);
  job.time = time;
  // A unit normal: 0.48² + 0.6² + 0.64² = 0.2304 + 0.36 + 0.4096 = 1.
  job.mirror_normal[0] = 0.48f;
  job.mirror_normal[1] = -0.6f;
  job.mirror_normal[2] = 0.64f;
  return job;
}

bool samePlanes(const GuardedCanvas& a, const GuardedCanvas& b) {
  const size_t bytes = a.canvas.pixel_count * sizeof(Color);
  return std::memcmp(a.canvas.color, b.canvas.color, bytes) == 0 &&
         std::memcmp(a.canvas.glow, b.canvas.glow, bytes) == 0;
}

// Widths around the 8- and 24-pixel groups, so every tail shape is covered.
TEST(DeepMarch, EightLanesGiveTheBitsOfOne) {
  // 5 is under one group of 8, and 24 is exact. 37 = 24 + 8 + 5 and 61 = 2 × 24 + 8 + 5 leave
  // tails of both kinds.
  for (uint32_t w : {5u, 24u, 37u, 61u}) {
    for (float time : {0.0f, 3.7f, 14.2f}) {
      GuardedCanvas lanes(w, 9), one(w, 9);
      renderDeepRows(jobFor(lanes.canvas, time), 0, 9);
      renderDeepRowsOneLane(jobFor(one.canvas, time), 0, 9);
      EXPECT_TRUE(samePlanes(lanes, one)) << w << " wide at " << time;
      EXPECT_TRUE(lanes.guardsIntact());
    }
  }
}

// Adapts renderDeepRows to the row-range callback that runRowJob and renderRowsInParallel take.
void deepRows(const void* job, uint32_t first, uint32_t end) {
  renderDeepRows(*static_cast<const DeepJob*>(job), first, end);
}
void* deepEntry(void* row_job) {
  runRowJob(row_job, deepRows);
  return nullptr;
}

TEST(DeepMarch, AnySplitIntoBandsGivesTheSamePicture) {
  GuardedCanvas whole(43, 17);
  renderDeepRows(jobFor(whole.canvas, 6.5f), 0, 17);

  GuardedCanvas split(43, 17);
  const DeepJob job = jobFor(split.canvas, 6.5f);
  // The cuts include a repeated cut (the empty band 2 to 2), one-row bands and the wider band 2 to
  // 9.
  const uint32_t cuts[] = {0, 1, 2, 2, 9, 16, 17};
  for (int i = 0; i + 1 < 7; ++i) renderDeepRows(job, cuts[i], cuts[i + 1]);
  EXPECT_TRUE(samePlanes(whole, split));

  GuardedCanvas threaded(43, 17);
  const DeepJob tjob = jobFor(threaded.canvas, 6.5f);
  // The first hook is made to report 5, and both hooks are cleared afterwards so later tests run
  // with none set.
  setRowWorkerHooks(+[] { return 5; }, nullptr);
  renderRowsInParallel(&tjob, 17, deepRows, deepEntry);
  setRowWorkerHooks(nullptr, nullptr);
  EXPECT_TRUE(samePlanes(whole, threaded));
  EXPECT_TRUE(threaded.guardsIntact());
}

TEST(DeepMarch, EmptyBandsAndZeroWidthWriteNothing) {
  GuardedCanvas g(16, 8), untouched(16, 8);
  const DeepJob job = jobFor(g.canvas, 2.0f);
  renderDeepRows(job, 5, 5);
  // A reversed band.
  renderDeepRows(job, 6, 2);
  renderDeepRowsOneLane(job, 7, 3);
  // Rows past the height must be skipped.
  renderDeepRows(job, 8, 20);  // past the last row
  DeepJob flat = job;
  // With width zero the rows have no pixels to write.
  flat.width = 0;
  renderDeepRows(flat, 0, 8);
  renderDeepRowsOneLane(flat, 0, 8);
  EXPECT_TRUE(samePlanes(g, untouched));
  EXPECT_TRUE(g.guardsIntact());
}

TEST(DeepMarch, ChannelsStayWithinGainAndGlowGetsHalf) {
  for (float gain : {1.0f, 0.4f}) {
    GuardedCanvas g(40, 30, {}, {});
    DeepJob job = jobFor(g.canvas, 9.0f);
    job.gain = gain;
    renderDeepRows(job, 0, 30);
    for (uint64_t i = 0; i < g.canvas.pixel_count; ++i) {
      const Color c = g.canvas.color[i];
      for (float v : {c.r, c.g, c.b}) {
        ASSERT_GE(v, 0.0f) << i;
        ASSERT_LE(v, gain) << i;
      }
      // Exact equality: the glow's green is half the colour's green, with no rounding slack.
      ASSERT_EQ(g.canvas.glow[i].g, 0.5f * c.g) << i;
    }
  }
}

}  // namespace
