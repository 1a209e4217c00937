/*
 * Checks the closing landscape drawer: the column layout for the together look, how its animated
 * values follow the beat, which canvas sizes it draws on, that it merges into the canvas without
 * darkening anything, where the ending look is confined, and the line clipping and occlusion in
 * drawClippedLine. The tests build their parameters with fillTogetherLandscape and
 * fillEndingLandscape, then compare canvases before and after drawing. The low-level tests set up
 * a LandscapeDrawState with initLandscapeDrawState before drawing single segments.
 */
#include "scenes/closing/landscape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/guarded_canvas.h"

namespace {

LandscapeParams together(float time) {
  LandscapeParams p;
  fillTogetherLandscape(p, time);
  return p;
}

// Both planes must match at every pixel. The pixel count is taken from the first canvas.
bool planesEqual(const Canvas& a, const Canvas& b) {
  for (uint64_t i = 0; i < a.pixel_count; ++i)
    if (!sameColor(a.color[i], b.color[i]) || !sameColor(a.glow[i], b.glow[i])) return false;
  return true;
}

TEST(Landscape, TogetherColumnLayout) {
  const LandscapeColumns c = landscapeColumns(together(0.0f));
  EXPECT_EQ(c.n, 15u);
  EXPECT_EQ(c.e, 2u);
  const float d[] = {0,      2.25f,  4.5f,   7.155f, 10.288f, 13.985f, 18.347f, 23.494f,
                     29.568f, 36.736f, 45.193f, 55.173f, 66.949f, 80.845f, 97.242f, 116.591f};
  // The expected table is rounded to three decimals, so a tolerance of 2e-3 covers the rounding.
  for (uint32_t i = 0; i <= 15; ++i) EXPECT_NEAR(c.d[i], d[i], 2e-3f) << i;
  // 31 columns, mirrored about the centre one.
  EXPECT_EQ(c.x[15], 0.0f);
  EXPECT_EQ(c.x[0], -c.d[15]);
  EXPECT_EQ(c.x[30], c.d[15]);
  EXPECT_EQ(c.half_width, c.d[15]);
}

TEST(Landscape, AnimatedValuesFollowTheBeat) {
  // Before beat 26 (k = 0) the together values are exact; from beat 28 on k = 1 and the travel
  // offset grows one unit of x (a half beat) at a time.
  const LandscapeParams calm = together(12.0f);
  EXPECT_EQ(calm.line_gain, 0.45f);
  EXPECT_EQ(calm.bounce, 0.55f);
  EXPECT_EQ(calm.pulse_speed, 0.0f);
  EXPECT_EQ(calm.skyline_gain, 0.3f);
  EXPECT_EQ(calm.travel_offset, 0.0f);
  const LandscapeParams fast = together(30.0f);
  EXPECT_FLOAT_EQ(fast.line_gain, 0.45f * 1.7f);
  EXPECT_FLOAT_EQ(fast.bounce, 0.55f * 2.6f);
  EXPECT_FLOAT_EQ(fast.pulse_speed, 260.0f);
  EXPECT_FLOAT_EQ(fast.skyline_gain, 0.3f * 2.4f);
  // With x = (beat − 26) / 2, the offset is 11.52 · x³ / 3 below x = 1 and 11.52 · (x − 2/3) after
  // it. Beat 30 gives x = 2, so 11.52 × 4/3 = 15.36.
  EXPECT_FLOAT_EQ(fast.travel_offset, 11.52f * (2.0f - 2.0f / 3.0f));
  EXPECT_FLOAT_EQ(together(27.0f).travel_offset, 11.52f * (0.125f / 3.0f));  // x = 0.5: x^3 / 3

  // The ending keeps the flight and changes its look; fade dims it and brightens the road edges.
  LandscapeParams end;
  // Here fade is 0.25. Intensity is scaled by it, and the road edges gain by 2.5 × (1 − 0.25).
  fillEndingLandscape(end, 30.0f, 0.25f);
  EXPECT_FLOAT_EQ(end.line_gain, 0.99f * 1.7f);
  EXPECT_FLOAT_EQ(end.bounce, 0.165f * 2.6f);
  EXPECT_FLOAT_EQ(end.edge_line_gain, 2.8f * (1.0f + 2.5f * 0.75f));
  EXPECT_FLOAT_EQ(end.intensity, 0.9f * 0.25f);
  EXPECT_EQ(end.line_glow, 0.364f);
  EXPECT_EQ(end.bottom_dim, 0.35f);
  EXPECT_EQ(end.side_dim, 1.0f);
  EXPECT_EQ(end.tint_amount, 0.9f);
  EXPECT_EQ(end.travel_offset, fast.travel_offset);
  EXPECT_EQ(end.pulse_speed, fast.pulse_speed);
  EXPECT_EQ(end.skyline_gain, fast.skyline_gain);
}

TEST(Landscape, DrawsOnlyOnCanvasesFrom3To640Wide) {
  struct Case {
    uint32_t w, h;
    bool draws;
  };
  // Only the 640 × 98 case changes the canvas. One column more, or a width or height of 2, leaves
  // both planes untouched.
  for (const Case& k : {Case{640, 98, true}, Case{641, 98, false}, Case{177, 2, false}, Case{2, 98, false}}) {
    GuardedCanvas g(k.w, k.h), before(k.w, k.h);
    drawLandscape(g.canvas, together(5.0f), 5.0f);
    EXPECT_EQ(!planesEqual(g.canvas, before.canvas), k.draws) << k.w << "x" << k.h;
  }
}

TEST(Landscape, WithoutClearingNothingDarkensAndGlowOnlyGrows) {
  GuardedCanvas g(177, 98);
  for (uint64_t i = 0; i < g.canvas.pixel_count; ++i) {
    // A pattern that repeats every 13 pixels, so each channel starts at many different levels.
    const float v = float(i % 13) / 13.0f;
    g.canvas.color[i] = {v, 1.0f - v, 0.5f * v};
    g.canvas.glow[i] = {0.3f * v, 0.1f, v};
  }
  for (float time : {-3.0f, 0.0f, 1.5f, 12.25f, 27.0f, 33.9f}) {
    for (const int look : {0, 1, 2}) {
      LandscapeParams p = together(time);
      if (look == 1) fillEndingLandscape(p, time, 0.7f);
      if (look == 2) p.fill_gain = 0.8f;  // the ground fill merges by maximum too
      ASSERT_EQ(p.clear_first, 0);
      // Snapshots are taken on every pass, because the same canvas keeps collecting each drawing.
      const std::vector<Color> color(g.canvas.color, g.canvas.color + g.canvas.pixel_count);
      const std::vector<Color> glow(g.canvas.glow, g.canvas.glow + g.canvas.pixel_count);
      drawLandscape(g.canvas, p, time);
      for (uint64_t i = 0; i < g.canvas.pixel_count; ++i) {
        const Color c = g.canvas.color[i], l = g.canvas.glow[i];
        // The landscape merges by maximum, so no channel in either plane may fall below its
        // snapshot.
        ASSERT_TRUE(c.r >= color[i].r && c.g >= color[i].g && c.b >= color[i].b) << time << " " << i;
        ASSERT_TRUE(l.r >= glow[i].r && l.g >= glow[i].g && l.b >= glow[i].b) << time << " " << i;
      }
    }
  }
}

TEST(Landscape, EndingColumnDrawsNothingRightOf46Percent) {
  for (const uint32_t w : {177u, 256u, 640u}) {
    for (float time : {16.0f, 22.5f, 30.0f, 41.0f}) {
      GuardedCanvas g(w, 98), before(w, 98);
      LandscapeParams p;
      fillEndingLandscape(p, time, 1.0f);
      drawLandscape(g.canvas, p, time);
      bool left = false;
      for (uint32_t y = 0; y < 98; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const bool same = sameColor(g.at(x, y), before.at(x, y)) && sameColor(g.glowAt(x, y), before.glowAt(x, y));
          // Each pixel is judged by its centre. On 177 columns, x = 81 gives 81.5 / 177 ≈ 0.4605
          // and must stay unchanged, while x = 80 gives ≈ 0.4548 and may be drawn.
          if ((float(x) + 0.5f) / float(w) >= 0.46f) {
            ASSERT_TRUE(same) << w << " " << time << " " << x << "," << y;
          } else {
            left = left || !same;
          }
        }
      // The left part must show at least one change, so an empty result cannot pass as correct
      // clipping.
      EXPECT_TRUE(left) << w << " " << time;
    }
  }
}

LandscapePoint point(float x, float y, uint32_t flags) { return LandscapePoint{x, y, 10.0f, 0.8f, 0.0f, flags}; }

TEST(Landscape, SegmentWithAnEndBehindTheCameraDrawsNothing) {
  const LandscapeParams p = together(0.0f);
  const LineStyle style{{1.0f, 0, 0}, {}, 0.0f, 0};
  struct Case {
    uint32_t flags_a, flags_b;
    bool draws;
  };
  // Only the case where both ends have flag 1 may draw.
  for (const Case& k : {Case{1, 1, true}, Case{0, 1, false}, Case{1, 0, false}, Case{0, 0, false}}) {
    GuardedCanvas g(64, 40, Color{}, Color{}), before(64, 40, Color{}, Color{});
    LandscapeDrawState s;
    initLandscapeDrawState(s, g.canvas, p);
    drawClippedLine(s, point(3.0f, 5.0f, k.flags_a), point(50.0f, 30.0f, k.flags_b), style);
    EXPECT_EQ(!planesEqual(g.canvas, before.canvas), k.draws) << k.flags_a << k.flags_b;
  }
}

TEST(Landscape, LinesBelowANearerRidgeAreDrawnAtTenPercent) {
  LandscapeParams p = together(0.0f);
  p.bottom_dim = 0.0f;  // no row dimming, so only the occlusion differs
  GuardedCanvas g(64, 40, Color{}, Color{});
  LandscapeDrawState s;
  initLandscapeDrawState(s, g.canvas, p);
  // Every column's top is set to row 15, so row 5 lies above the ridge and row 30 lies below it.
  for (float& t : s.top) t = 15.0f;
  const LineStyle style{{1.0f, 0, 0}, {}, 0.0f, 0};
  // A level line above the ridge (y = 5) and one below it (y = 30), both on pixel centres.
  drawClippedLine(s, point(4.0f, 5.0f, 1), point(40.0f, 5.0f, 1), style);
  drawClippedLine(s, point(4.0f, 30.0f, 1), point(40.0f, 30.0f, 1), style);
  // Columns near the segment ends are skipped, so only full-coverage pixels are compared.
  for (uint32_t x = 8; x < 36; ++x) {
    const Color above = g.at(x, 5), below = g.at(x, 30);
    ASSERT_GT(above.r, 0.0f);
    EXPECT_NEAR(below.r, 0.1f * above.r, 1e-6f) << x;
    EXPECT_NEAR(below.b, 0.1f * above.b, 1e-6f) << x;
  }
  // occluded_weight 0 hides it.
  s.params.occluded_weight = 0.0f;
  drawClippedLine(s, point(4.0f, 35.0f, 1), point(40.0f, 35.0f, 1), style);
  // Row 35 must stay exactly black in every column.
  for (uint32_t x = 0; x < 64; ++x) EXPECT_TRUE(sameColor(g.at(x, 35), Color{}));
}

}  // namespace
