/*
 * Checks the fly-through's trail grid, a shared state read through flyThroughView: its speed
 * schedule, seeding, light saturation, fixed stepping that gives the same grid at 60 and 30 fps,
 * replay when time runs back, a rebuild on a new canvas size, grey drawing, the skip for large
 * canvases, and bounds. All tests share the one grid, so each begins with an update at time 0 or
 * relies on the rebuild rules.
 */
#include "scenes/closing/fly_through.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/guarded_canvas.h"

namespace {

std::vector<float> trailCopy() {
  const FlyThroughView v = flyThroughView();
  // Copies width * height cells out of the shared grid, so later updates cannot change the
  // snapshot.
  return std::vector<float>(v.trail, v.trail + uint64_t(v.width) * v.height);
}

// Plays frames at times 0, 1/fps, ... up to seconds, from a fresh start.
std::vector<float> play(Canvas& canvas, float fps, float seconds) {
  updateFlyThrough(canvas, 0.0f, 1.0f);
  // At 30 fps the last call is at i = 90 and at 60 fps at i = 180, both ending at 3 s.
  for (int i = 1; float(i) / fps <= seconds; ++i) updateFlyThrough(canvas, float(i) / fps, 1.0f);
  return trailCopy();
}

TEST(FlyThrough, ScheduledSpeed) {
  const struct {
    float q;
    double v;
  } cases[] = {
      {0.0f, 150},    {1.49f, 150},   {4.75f, 150 + 1350 * (0.5 / (1 - 0.6 / 6.5)) * (0.5 / (1 - 0.6 / 6.5))},
      {7.4f, 1500},   {8.0f, 250},    {9.0f, 250},
      {11.4f, 1500},  {11.7f, 562.5}, {44.0f, 250},
      {45.0f, 200},   {46.0f, 150},   {50.0f, 150},
  };
  // Speed holds 150 to about 1.5 and peaks at 1500 at 7.4. It is 250 from 8, peaks at 1500 again
  // at 11.4 and falls to 562.5 by 11.7, then eases from 250 to 200 to 150 between 44 and 46.
  for (const auto& c : cases) EXPECT_NEAR(flyThroughSpeed(c.q), c.v, 0.05) << c.q;
}

TEST(FlyThrough, GeneratorSeedsThroughSplitMix) {
  Xoshiro256 rng = seedXoshiro256(0x5747C0A5u);
  EXPECT_EQ(rng.s[0], 0x9CB628B0ABE6BDDFull);
  EXPECT_EQ(rng.s[1], 0xDD75D4B6802FF0D7ull);
  EXPECT_EQ(rng.s[2], 0x9842646EEC9B4E7Dull);
  EXPECT_EQ(rng.s[3], 0xDB8D9EEC1C084764ull);
  // 20000 draws must all fall in [0, 1).
  for (int i = 0; i < 20000; ++i) {
    const float f = drawUnitFloat(rng);
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
  }
}

TEST(FlyThrough, LightSaturatesTowardOne) {
  const struct {
    float w1, w2, want;
  } cases[] = {{0.5f, 0.5f, 0.75f}, {0.0004f, 0.0f, 0.0f}, {2.0f, 0.3f, 1.0f}, {0.25f, 0.0003f, 0.25f}};
  for (const auto& c : cases) {
    float cell = 0.0f;
    putTrailLight(cell, c.w1);
    putTrailLight(cell, c.w2);
    EXPECT_FLOAT_EQ(cell, c.want) << c.w1 << " then " << c.w2;
  }
}

TEST(FlyThrough, SameGridAtAnyFrameRate) {
  GuardedCanvas g(177, 98, {}, {});
  const std::vector<float> at60 = play(g.canvas, 60.0f, 3.0f);
  // Step 180 after 3 s at both rates means the grid advances 60 steps a second however often it is
  // updated.
  EXPECT_EQ(flyThroughView().last_step, 180);
  const std::vector<float> at30 = play(g.canvas, 30.0f, 3.0f);
  EXPECT_EQ(flyThroughView().last_step, 180);
  EXPECT_EQ(at60, at30);
  int lit = 0;
  for (float v : at60) lit += v > 0.05f;
  EXPECT_GT(lit, 50);
}

TEST(FlyThrough, RunningTimeBackReplaysFromTheStart) {
  GuardedCanvas g(177, 98, {}, {});
  updateFlyThrough(g.canvas, 0.0f, 1.0f);
  updateFlyThrough(g.canvas, 5.0f, 1.0f);
  const std::vector<float> fresh = trailCopy();
  updateFlyThrough(g.canvas, 20.0f, 1.0f);
  // Jumping to 20 s reaches step 1200. Going back to 5 s restarts at step 300 with exactly the
  // grid of the direct 0-to-5 run.
  EXPECT_EQ(flyThroughView().last_step, 1200);
  updateFlyThrough(g.canvas, 5.0f, 1.0f);
  EXPECT_EQ(flyThroughView().last_step, 300);
  EXPECT_EQ(trailCopy(), fresh);
}

TEST(FlyThrough, NewCanvasSizeRebuilds) {
  GuardedCanvas narrow(176, 98, {}, {}), wide(177, 98, {}, {});
  updateFlyThrough(narrow.canvas, 0.0f, 1.0f);
  updateFlyThrough(narrow.canvas, 2.0f, 1.0f);
  const std::vector<float> fresh = trailCopy();
  updateFlyThrough(wide.canvas, 2.0f, 1.0f);
  EXPECT_EQ(flyThroughView().width, 177u);
  // The other size at the same time (the other canvas of a transition) gets its own picture.
  updateFlyThrough(narrow.canvas, 2.0f, 1.0f);
  const FlyThroughView v = flyThroughView();
  EXPECT_EQ(v.width, 176u);
  EXPECT_EQ(v.height, 98u);
  // Back on the narrow canvas at 2 s the grid is rebuilt to step 120 and matches the first narrow
  // run.
  EXPECT_EQ(v.last_step, 120);
  EXPECT_EQ(trailCopy(), fresh);
}

TEST(FlyThrough, TrailsDrawGreyAndTooLargeCanvasesAreLeftAlone) {
  GuardedCanvas g(177, 98, {}, {});
  updateFlyThrough(g.canvas, 0.0f, 1.0f);
  updateFlyThrough(g.canvas, 2.0f, 0.5f);
  int lit = 0;
  for (uint64_t i = 0; i < g.canvas.pixel_count; ++i) {
    const Color c = g.canvas.color[i];
    if (c.r == 0.0f) continue;
    ++lit;
    EXPECT_TRUE(c.r == c.g && c.g == c.b);
    // At strength 0.5 every lit pixel is grey and no brighter than 0.5.
    EXPECT_LE(c.r, 0.5f);
  }
  EXPECT_GT(lit, 50);
  EXPECT_TRUE(g.guardsIntact());

  GuardedCanvas big(178, 141);
  updateFlyThrough(big.canvas, 3.0f, 1.0f);
  // The 178x141 canvas changes nothing: the view keeps the 177-wide grid at step 120, and pixel
  // (89, 70) keeps the canvas's fill.
  EXPECT_EQ(flyThroughView().width, 177u);
  EXPECT_EQ(flyThroughView().last_step, 120);
  EXPECT_TRUE(sameColor(big.at(89, 70), {0.25f, 0.5f, 0.75f}));
}

TEST(FlyThrough, WritesOnlyInsideTheCanvas) {
  for (auto [w, h] : {std::pair{1u, 1u}, std::pair{7u, 5u}, std::pair{177u, 98u}}) {
    GuardedCanvas g(w, h);
    // Ascending times up to 9 s on canvases down to 1x1 must keep every write in bounds and every
    // value finite.
    for (float s : {0.0f, 0.5f, 3.4f, 9.0f}) {
      updateFlyThrough(g.canvas, s, 0.9f);
      EXPECT_TRUE(g.guardsIntact()) << w << "x" << h << " " << s;
      EXPECT_TRUE(g.planesFinite()) << w << "x" << h << " " << s;
    }
  }
}

}  // namespace
