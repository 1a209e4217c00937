/*
 * Tests the water passes: the weights and clipping of bilinear splats, the range of levels at
 * which the waterline draws, waterLevel over time on a 98-row picture, and how each pass behaves
 * at widths on either side of water_scratch_width. Every canvas starts as fill with black glow.
 * planesEqual compares both planes bytewise against an identically built twin that nothing
 * touched.
 */
#include "scenes/middle/water.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/maths.h"
#include "tests/support/guarded_canvas.h"

namespace {

constexpr Color fill{0.2f, 0.3f, 0.4f};
// Black glow, so any glow written shows as a positive value.
constexpr Color glow_fill{0.0f, 0.0f, 0.0f};

bool planesEqual(const GuardedCanvas& a, const GuardedCanvas& b) {
  // Takes the pixel count from a, so both canvases must be the same size.
  const uint64_t n = a.canvas.pixel_count;
  return std::memcmp(a.canvas.color, b.canvas.color, n * sizeof(Color)) == 0 &&
         std::memcmp(a.canvas.glow, b.canvas.glow, n * sizeof(Color)) == 0;
}

TEST(Water, SplatBilinearWeights) {
  struct Case {
    float x, y, weight;
    struct Hit {
      uint32_t x, y;
      float w;
    } hits[4];
    int count;
  };
  // A whole-pixel position gives one hit of full weight, and a half-pixel offset gives four hits
  // of 0.25. A weight of 0.002 writes nothing. At (-0.5, -0.5) only pixel (0,0)'s quarter lies on
  // the canvas. At x = 19.5 only the left half, 0.5, lands on the last column. Row 16 and NaN fall
  // off the canvas entirely.
  const Case cases[] = {
      {10.0f, 5.0f, 1.0f, {{10, 5, 1.0f}}, 1},
      {10.5f, 5.5f, 1.0f, {{10, 5, 0.25f}, {11, 5, 0.25f}, {10, 6, 0.25f}, {11, 6, 0.25f}}, 4},
      {10.5f, 5.5f, 0.002f, {}, 0},
      {-0.5f, -0.5f, 1.0f, {{0, 0, 0.25f}}, 1},
      {19.5f, 15.0f, 1.0f, {{19, 15, 0.5f}}, 1},
      {3.0f, 16.0f, 1.0f, {}, 0},
      {NAN, 3.0f, 1.0f, {}, 0},
  };
  const Color c{1.0f, 2.0f, 4.0f}, g{0.5f, 0.25f, 0.125f};
  for (const Case& k : cases) {
    GuardedCanvas canvas(20, 16, fill, glow_fill);
    splatBilinear(canvas.canvas, c, g, k.x, k.y, k.weight);
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 20; ++x) {
        float w = 0.0f;
        for (int i = 0; i < k.count; ++i)
          if (k.hits[i].x == x && k.hits[i].y == y) w = k.hits[i].w;
        // Only colour b and glow r are checked. With c.b = 4, a 0.25 weight adds exactly 1.0 to
        // the fill's 0.4.
        const Color want = fill + c * w, want_glow = glow_fill + g * w;
        ASSERT_NEAR(canvas.at(x, y).b, want.b, 1e-6f) << k.x << "," << k.y << " at " << x << "," << y;
        ASSERT_NEAR(canvas.glowAt(x, y).r, want_glow.r, 1e-6f) << k.x << "," << k.y << " at " << x << "," << y;
      }
    }
    EXPECT_TRUE(canvas.guardsIntact());
  }
}

TEST(Water, WaterlineDrawsFromLevelMinusThreeUpToTheLastRow) {
  struct Case {
    float level;
    bool draws;
  };
  // On a 16-row canvas the line draws for levels from -3 up to just under 16: -3.01 and 16 draw
  // nothing.
  const Case cases[] = {{-3.0f, true}, {-3.01f, false}, {16.0f, false}, {15.9f, true}, {8.0f, true}};
  for (const Case& c : cases) {
    GuardedCanvas canvas(40, 16, fill, glow_fill);
    GuardedCanvas untouched(40, 16, fill, glow_fill);
    drawWaterline(canvas.canvas, 3.3f, c.level, 1.0f);
    EXPECT_EQ(!planesEqual(canvas, untouched), c.draws) << c.level;
    EXPECT_TRUE(canvas.guardsIntact());
  }
}

TEST(Water, LevelRisesOverThePictureAndComesBack) {
  const float H = 98.0f;
  // With H = 98, the rest level is 49 + 21 = 70. It holds through beat 26 and is back by beat 32.
  // Just before 32 the level has risen to -10, above the top of the picture, and at beat 29 it
  // lies between the two.
  EXPECT_FLOAT_EQ(waterLevel(0.0f, H), 49.0f + 21.0f);
  EXPECT_FLOAT_EQ(waterLevel(26.0f, H), 49.0f + 21.0f);
  EXPECT_NEAR(waterLevel(31.9999f, H), -10.0f, 0.01f);
  EXPECT_LT(waterLevel(29.0f, H), 70.0f);
  EXPECT_GT(waterLevel(29.0f, H), -10.0f);
  EXPECT_FLOAT_EQ(waterLevel(32.0f, H), 49.0f + 21.0f);
  EXPECT_FLOAT_EQ(waterLevel(40.0f, H), 49.0f + 21.0f);
}

// A beat with fresh impacts, drops in the air and the line over the picture.
constexpr float busy_beat = 27.6f;

TEST(Water, TooWideForTheScratchGetsNoRippleNorRefraction) {
  for (const uint32_t w : {260u, 261u}) {
    // The expectation follows the constant, so this test checks whichever side of the limit each
    // of the two widths falls on.
    const bool fits = w <= water_scratch_width;
    GuardedCanvas canvas(w, 98, fill, glow_fill);
    // Texture, so moving pixels about shows.
    for (uint64_t i = 0; i < canvas.canvas.pixel_count; ++i) canvas.canvas.color[i] = {float(i % 7) * 0.1f, 0.1f, 0.2f};
    GuardedCanvas before(w, 98, fill, glow_fill);
    std::memcpy(before.canvas.color, canvas.canvas.color, canvas.canvas.pixel_count * sizeof(Color));

    refractImpacts(canvas.canvas, busy_beat);
    EXPECT_EQ(!planesEqual(canvas, before), fits) << "refraction, width " << w;
    // Restores the colour plane so the ripple pass starts from the same picture the refraction
    // pass did.
    std::memcpy(canvas.canvas.color, before.canvas.color, canvas.canvas.pixel_count * sizeof(Color));
    drawRippleBand(canvas.canvas, busy_beat, 60.0f, 1.0f);
    EXPECT_EQ(!planesEqual(canvas, before), fits) << "ripple, width " << w;

    // Runs one pass on a fresh canvas and reports whether it differs from an untouched twin.
    // Unlike refraction and ripple, these passes must draw at both widths.
    const auto changes = [&](auto pass) {
      GuardedCanvas c(w, 98, fill, glow_fill);
      GuardedCanvas still(w, 98, fill, glow_fill);
      pass(c.canvas);
      EXPECT_TRUE(c.guardsIntact());
      return !planesEqual(c, still);
    };
    EXPECT_TRUE(changes([](Canvas& c) { drawFallingDrops(c, busy_beat); })) << w;
    EXPECT_TRUE(changes([](Canvas& c) { reflectWaterBand(c, busy_beat); })) << w;
    EXPECT_TRUE(changes([](Canvas& c) { drawSplashes(c, busy_beat); })) << w;
    EXPECT_TRUE(changes([](Canvas& c) { drawWaterline(c, busy_beat, 40.0f, 1.0f); })) << w;
    EXPECT_TRUE(changes([](Canvas& c) { drawRisingSparks(c, busy_beat, 40.0f, 1.0f); })) << w;
    EXPECT_TRUE(canvas.guardsIntact());
  }
}

}  // namespace
