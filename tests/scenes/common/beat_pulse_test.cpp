#include "scenes/common/beat_pulse.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/guarded_canvas.h"

namespace {

float atBeat(float beat) { return beatPulse(beat / 2.3333333f); }

TEST(BeatPulse, FollowsTheRampKicksAndAccentHits) {
  struct Case {
    float beat;
    float expected;
  };
  const Case cases[] = {
      {-3.0f, 0.0f},                                  // negative time: ramp 0
      {15.0f, 0.0f},                                  // before the ramp
      {17.0f, 0.7f * 1.0f / 16.0f},                   // ramp climbing, kick peak
      {24.0f, std::exp(-4.0f) * 0.7f * 8.0f / 16.0f},  // even beat: a beat after the kick
      {31.0f, 0.7f * 15.0f / 16.0f},
      {33.0f, 1.0f},  // full ramp, odd-beat peak
      {34.0f, std::exp(-4.0f)},
      {35.5f, std::exp(-2.0f)},
      {63.99f, std::exp(-4.0f * 0.99f)},
      {64.0f, 0.0f},  // accent passage, no hit reached yet
      {87.9f, 0.0f},
      {88.0f, 1.0f},
      {88.5f, std::exp(-2.0f)},
      {120.9f, std::exp(-4.0f * 0.1f)},  // the later of two close hits governs
      {131.5f, std::exp(-2.0f)},
      {132.0f, std::exp(-4.0f)},  // odd-beat kicks again
      {133.0f, 1.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(atBeat(c.beat), c.expected, 2e-3f) << "beat " << c.beat;
}

TEST(BeatPulse, AccentHitsTakeTheLargestNotTheSum) {
  // Just after 120.8 the hit at 120 still contributes but must not add up.
  const float p = atBeat(120.81f);
  EXPECT_LE(p, 1.0f);
  EXPECT_NEAR(p, std::exp(-4.0f * 0.01f), 2e-3f);
}

TEST(HeartCentre, FollowsTheRoamingPath) {
  struct Case {
    float t, w, h, x, y;
  };
  const Case cases[] = {{0.0f, 177.0f, 98.0f, 100.4152f, 67.3631f},
                        {10.0f, 177.0f, 98.0f, 113.938f, 33.611f},
                        {-4.0f, 40.0f, 30.0f, 8.9751f, 28.7565f}};
  for (const Case& c : cases) {
    const Point2f p = heartCentre(c.t, c.w, c.h);
    EXPECT_NEAR(p.x, c.x, 1e-3f) << c.t;
    EXPECT_NEAR(p.y, c.y, 1e-3f) << c.t;
  }
}

bool planesEqual(const Canvas& a, const Canvas& b) {
  for (uint64_t i = 0; i < a.pixel_count; ++i) {
    if (a.color[i].r != b.color[i].r || a.color[i].g != b.color[i].g || a.color[i].b != b.color[i].b) return false;
    if (a.glow[i].r != b.glow[i].r || a.glow[i].g != b.glow[i].g || a.glow[i].b != b.glow[i].b) return false;
  }
  return true;
}

TEST(DrawHeart, FaintOrFarAwayDrawsNothing) {
  GuardedCanvas ref(60, 50), c(60, 50);
  drawHeart(c.canvas, 1.0f, 0.5f, 0.001f, 30.0f, 25.0f, 0.0f);
  drawHeart(c.canvas, 1.0f, 0.5f, 1.0f, -200.0f, 25.0f, 0.0f);
  drawHeart(c.canvas, 1.0f, 0.5f, 1.0f, 30.0f, 500.0f, 1.0f);
  drawHeart(c.canvas, 1.0f, 0.5f, 1.0f, NAN, 25.0f, 0.0f);
  EXPECT_TRUE(planesEqual(c.canvas, ref.canvas));
  EXPECT_TRUE(c.guardsIntact());
}

TEST(DrawHeart, DarkensTheInsideAndLightsOnlyNearItsCentre) {
  GuardedCanvas c(80, 60, Color{1.0f, 1.0f, 1.0f});
  drawHeart(c.canvas, 0.0f, 0.0f, 1.0f, 40.0f, 30.0f, 0.0f);
  // Deep inside, the fill multiplies colour by 1 - 0.74.
  EXPECT_NEAR(c.canvas.at(40, 30).r, 0.26f, 1e-5f);
  // The dark fill adds a faint rose glow, no outline light there.
  EXPECT_GT(c.canvas.glowAt(40, 30).r, c.canvas.glowAt(40, 30).g);
  // Reach at pulse 0 and t 0: 1.5 x 13.6 + 4 = 24.4 pixels.
  for (uint32_t y = 0; y < 60; ++y) {
    for (uint32_t x = 0; x < 80; ++x) {
      const bool far = std::fabs(float(x) - 40.0f) > 25.0f || std::fabs(float(y) - 30.0f) > 25.0f;
      if (far) {
        EXPECT_EQ(c.canvas.at(x, y).r, 1.0f) << x << "," << y;
        EXPECT_EQ(c.canvas.glowAt(x, y).r, 0.1f) << x << "," << y;
      }
    }
  }
  // The outline's light is strongest: somewhere the glow far exceeds the fill's.
  float brightest = 0.0f;
  for (uint64_t i = 0; i < c.canvas.pixel_count; ++i) brightest = std::max(brightest, c.canvas.glow[i].r);
  EXPECT_GT(brightest, 0.7f);
}

TEST(DrawHeart, WhiteMixTurnsTheOutlineWhite) {
  GuardedCanvas rose(80, 60, Color{}), white(80, 60, Color{});
  drawHeart(rose.canvas, 0.0f, 0.0f, 1.0f, 40.0f, 30.0f, 0.0f);
  drawHeart(white.canvas, 0.0f, 0.0f, 1.0f, 40.0f, 30.0f, 1.0f);
  uint64_t best = 0;
  for (uint64_t i = 0; i < white.canvas.pixel_count; ++i)
    if (white.canvas.glow[i].r > white.canvas.glow[best].r) best = i;
  const Color w = white.canvas.glow[best], r = rose.canvas.glow[best];
  EXPECT_GT(w.g / w.r, 0.9f);
  EXPECT_LT(r.g / r.r, 0.5f);
}

TEST(DrawHeart, WritesOnlyInsideSmallCanvases) {
  const uint32_t sizes[][2] = {{1, 1}, {3, 2}, {7, 5}, {30, 1}, {1, 40}};
  const float centres[][2] = {{0, 0}, {-10, -10}, {3, 2}, {40, -5}, {-5, 30}, {6.9f, 4.9f}};
  for (const auto& s : sizes) {
    for (const auto& ctr : centres) {
      GuardedCanvas c(s[0], s[1]);
      drawHeart(c.canvas, 2.0f, 1.0f, 1.0f, ctr[0], ctr[1], 0.5f);
      EXPECT_TRUE(c.guardsIntact()) << s[0] << "x" << s[1] << " at " << ctr[0] << "," << ctr[1];
      EXPECT_TRUE(c.planesFinite());
    }
  }
}

}  // namespace
