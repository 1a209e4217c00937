/*
 * Checks drawStarfield against a local recomputation of each star's home pixel and brightness at
 * time zero. It then checks that the frame does not depend on what the colour plane held and that
 * the glow plane keeps its fill. Tiny or empty canvases must stay within their guards.
 * GuardedCanvas supplies the planes, the pixel reads, and the guard and finiteness checks the
 * tests end with.
 */
#include "scenes/common/starfield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/hash.h"
#include "tests/support/guarded_canvas.h"

namespace {

struct Star {
  int32_t col, row;
  float v;
};

// Where star i stands at t = 0 and how bright it is there.
Star homeStar(uint32_t i, uint32_t width, uint32_t height) {
  // Each property hashes its own linear function of i: a and b place the star, f sets its twinkle
  // phase and g its base brightness.
  const float a = unitHash(7u * i + 3u);
  const float b = unitHash(17u * i + 9u);
  const float f = unitHash(31u * i + 6u);
  const float g = unitHash(37u * i + 4u);
  // tw runs from 0 to 1, so the brightness spans from 0.16 × 0.35 = 0.056 at the dimmest to 0.55 ×
  // 1 = 0.55 at the brightest.
  const float tw = 0.5f + 0.5f * std::sin(6.2831855f * f);
  return {int32_t(std::floor(float(width) * a)), int32_t(std::floor(float(height) * b)),
          (0.16f + 0.39f * g) * (0.35f + 0.65f * tw)};
}

// Counts pixels whose colour is not exactly black.
int countLit(const GuardedCanvas& g) {
  int lit = 0;
  for (uint32_t y = 0; y < g.canvas.height; ++y)
    for (uint32_t x = 0; x < g.canvas.width; ++x)
      if (!sameColor(g.at(x, y), {0.0f, 0.0f, 0.0f})) ++lit;
  return lit;
}

TEST(Starfield, AtTimeZeroEveryStarStandsOnItsHomePixel) {
  GuardedCanvas g(177, 98);
  drawStarfield(g.canvas, 0.0f);
  // Marks every pixel some star claims, so the final sweep can require every other pixel to stay
  // black.
  bool lit[98][177] = {};
  // The loop assumes 140 stars; the assert checks that floor(width × a) and floor(height × b) land
  // on the canvas.
  for (uint32_t i = 0; i < 140; ++i) {
    const Star s = homeStar(i, 177, 98);
    ASSERT_TRUE(s.col >= 0 && s.col < 177 && s.row >= 0 && s.row < 98) << i;
    lit[s.row][s.col] = true;
  }
  // Of two stars on one pixel the later shows: check each pixel against its last star.
  for (uint32_t i = 0; i < 140; ++i) {
    const Star s = homeStar(i, 177, 98);
    bool later = false;
    for (uint32_t j = i + 1; j < 140; ++j) {
      const Star o = homeStar(j, 177, 98);
      later = later || (o.col == s.col && o.row == s.row);
    }
    // A star covered by a later one is skipped, since its pixel shows the later star's brightness
    // instead.
    if (later) continue;
    const Color c = g.at(uint32_t(s.col), uint32_t(s.row));
    EXPECT_FLOAT_EQ(c.r, s.v) << "star " << i;
    // Stars are grey: one brightness in all three channels.
    EXPECT_TRUE(c.r == c.g && c.g == c.b) << "star " << i;
  }
  for (uint32_t y = 0; y < 98; ++y)
    for (uint32_t x = 0; x < 177; ++x)
      if (!lit[y][x]) {
        EXPECT_TRUE(sameColor(g.at(x, y), {0.0f, 0.0f, 0.0f})) << x << "," << y;
      }
}

TEST(Starfield, PictureIgnoresWhatTheColourPlaneHeldAndLeavesGlowAlone) {
  const Color glow{0.1f, 0.05f, 0.02f};
  for (float t : {-40.0f, 3.7f, 90.0f}) {
    // The two canvases start from different colours but share a glow fill, so equal pictures show
    // the colour plane is overwritten rather than blended.
    GuardedCanvas a(61, 37, {0.9f, 0.1f, 0.4f}, glow);
    GuardedCanvas b(61, 37, {0.0f, 0.7f, 0.2f}, glow);
    drawStarfield(a.canvas, t);
    drawStarfield(b.canvas, t);
    EXPECT_TRUE(a.guardsIntact());
    EXPECT_GT(countLit(a), 100) << t;  // negative and late times still keep the stars inside
    for (uint32_t y = 0; y < 37; ++y)
      for (uint32_t x = 0; x < 61; ++x) {
        ASSERT_TRUE(sameColor(a.at(x, y), b.at(x, y))) << t << " " << x << "," << y;
        ASSERT_TRUE(sameColor(a.glowAt(x, y), glow));
      }
  }
}

TEST(Starfield, EmptyOrTinyCanvasesAreOnlyClearedAndNothingLandsOutside) {
  // Zero-width and zero-height canvases have no pixels at all; the one-wide and one-high cases put
  // every star in a single column or row.
  const uint32_t sizes[][2] = {{0, 10}, {10, 0}, {1, 1}, {1, 7}, {7, 1}};
  for (const auto& s : sizes) {
    GuardedCanvas g(s[0], s[1]);
    drawStarfield(g.canvas, 12.5f);
    EXPECT_TRUE(g.guardsIntact()) << s[0] << "x" << s[1];
    EXPECT_TRUE(g.planesFinite());
  }
}

}  // namespace
