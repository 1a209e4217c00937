/*
 * Checks the sky effects used by the closing scenes: the cutoffs below which the starfield, fade
 * lines and light shafts draw nothing, the wrapping of star cycles for negative times, the shaft
 * sum at the centre pixel, the continent outline table, and the clipping and colours of the Earth
 * globe. Each drawing test starts from a canvas filled with known colours and checks with
 * holdsOnly whether anything was written.
 */
#include "scenes/closing/sky_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/hash.h"
#include "tests/support/guarded_canvas.h"

namespace {

TEST(SkyEffects, ThresholdsDrawNothingAndJustAboveDraws) {
  // The glow fill is not black, so the light shafts have light in the glow plane to spread.
  constexpr Color fill{0.0f, 0.0f, 0.0f}, glow_fill{0.9f, 0.8f, 0.7f};
  const LightShaftParams shafts{14, 0.62f, 0.94f, 0.045f, 0.002f, 0.45f};
  LightShaftParams lit = shafts;
  lit.exposure = 0.3f;
  struct Case {
    const char* name;
    std::function<void(Canvas&)> at_threshold, above;
  } cases[] = {
      {"strength", [](Canvas& c) { drawDepthStarfield(c, hello_world_starfield, 3.0f, 0.002f); },
       [](Canvas& c) { drawDepthStarfield(c, hello_world_starfield, 3.0f, 1.0f); }},
      {"alpha", [](Canvas& c) { drawFadeLine(c, {1, 1, 1}, 2, 2, 60, 40, 0.004f, 0.5f); },
       [](Canvas& c) { drawFadeLine(c, {1, 1, 1}, 2, 2, 60, 40, 0.005f, 0.5f); }},
      {"exposure", [&](Canvas& c) { applyLightShafts(c, shafts, 88.5f, 49.0f); },
       [&](Canvas& c) { applyLightShafts(c, lit, 88.5f, 49.0f); }},
  };
  // Each pair draws with a value at its cutoff and with one just above it, on separate canvases.
  for (const Case& c : cases) {
    GuardedCanvas off(177, 98, fill, glow_fill), on(177, 98, fill, glow_fill);
    c.at_threshold(off.canvas);
    c.above(on.canvas);
    EXPECT_TRUE(off.holdsOnly(fill, glow_fill)) << c.name;
    EXPECT_FALSE(on.holdsOnly(fill, glow_fill)) << c.name;
  }
}

TEST(SkyEffects, NegativeTimesGiveValidStarCycles) {
  for (float time : {-0.001f, -22.714285f, -1.0f / 0.215f, -4651.0f, -1e5f}) {
    for (uint32_t m : {1u, 1u + 0x2C9277B5u, 1u + 739u * 0x2C9277B5u}) {
      // The same formula that builds the star's phase from a hash and the time is used here.
      // Several hash inputs are tested with times down to −1e5.
      const float u = unitHash(m) + 0.215f * time;
      const DepthStarCycle c = depthStarCycle(u);
      ASSERT_TRUE(c.valid);
      EXPECT_GE(c.k, 0) << time;
      EXPECT_LT(c.k, 1000000) << time;
      EXPECT_GE(c.z, 0.0f) << time;
      EXPECT_LT(c.z, 1.0f) << time;
    }
  }
  // One cycle back wraps to the last cycle number.
  EXPECT_EQ(depthStarCycle(-0.5f).k, 999999);
  EXPECT_EQ(depthStarCycle(-0.5f).z, 0.5f);
  EXPECT_FALSE(depthStarCycle(NAN).valid);
}

TEST(SkyEffects, ShaftPixelAtTheCentreSamplesOnlyItself) {
  GuardedCanvas g(9, 9, Color{}, Color{});
  g.canvas.glowAt(4, 4) = {1.0f, 0.5f, 0.25f};
  g.canvas.glowAt(5, 4) = {2.0f, 2.0f, 2.0f};  // a brighter neighbour that must not leak in
  g.canvas.glowAt(4, 3) = {2.0f, 2.0f, 2.0f};
  const LightShaftParams p{14, 0.62f, 0.94f, 0.045f, 0.5f, 0.45f};
  applyLightShafts(g.canvas, p, 4.5f, 4.5f);
  // The expected value sums 14 samples of the pixel's own glow, weighted by weight × decay^k for k
  // = 1 to 14, then multiplied by exposure. The brighter neighbours set at 2.0 must add nothing.
  float f = 1.0f, sum = 0.0f;
  for (int k = 0; k < 14; ++k) {
    f *= p.decay;
    sum += 1.0f * p.weight * f;
  }
  EXPECT_FLOAT_EQ(g.at(4, 4).r, sum * p.exposure);
  EXPECT_FLOAT_EQ(g.at(4, 4).b, sum * 0.25f * p.exposure);
  EXPECT_TRUE(g.guardsIntact());
}

TEST(SkyEffects, ContinentTableHoldsNinePolygonsOf147Points) {
  uint32_t total = 0;
  for (const ContinentOutline& c : continent_outlines) total += c.count;
  EXPECT_EQ(total, 147u);
  // These counts add up to 147, the same as the total above.
  const uint32_t counts[continent_count] = {27, 39, 24, 22, 15, 6, 5, 5, 4};
  for (uint32_t i = 0; i < continent_count; ++i) EXPECT_EQ(continent_outlines[i].count, counts[i]) << i;
  EXPECT_EQ(continent_outlines[0].points[23].lat, 14.7f);
  EXPECT_EQ(continent_outlines[0].points[23].lon, -17.5f);
  EXPECT_EQ(continent_outlines[1].points[13].lon, 190.0f);
  EXPECT_EQ(continent_outlines[8].points[3].lat, 38.0f);
}

TEST(SkyEffects, GlobeShiftedPastTheRightEdgeDrawsNothing) {
  constexpr Color fill{0.25f, 0.5f, 0.75f}, glow_fill{0.1f, 0.05f, 0.02f};
  // The smallest shift is the halo radius plus the inset, where the globe just leaves the right
  // edge. Much larger shifts, up to 1e30, must also draw nothing.
  for (float shift : {globe_halo_radius + globe_inset, 81.24f, 200.0f, 1e30f}) {
    for (float time : {0.0f, -10.0f, 3.3f}) {
      GuardedCanvas g(177, 98, fill, glow_fill);
      drawEarthGlobe(g.canvas, time, 1.0f, shift);
      EXPECT_TRUE(g.holdsOnly(fill, glow_fill)) << shift << " " << time;
      EXPECT_TRUE(g.guardsIntact());
    }
  }
  // Half off the canvas: the body is drawn up to the edge and the lines clip.
  GuardedCanvas g(177, 98, fill, glow_fill);
  drawEarthGlobe(g.canvas, 0.0f, 1.0f, 30.0f);
  EXPECT_LT(g.at(176, 90).b, 0.2f);  // the dark disc replaced the fill
  EXPECT_TRUE(g.guardsIntact());
  EXPECT_TRUE(g.planesFinite());
}

TEST(SkyEffects, GlobeDiscIsDarkBlueWithABrightRimInTheGlow) {
  GuardedCanvas g(177, 98, Color{}, Color{});
  drawEarthGlobe(g.canvas, -22.714285f, 1.0f, 0.0f);
  // Well inside the disc, away from any outline: the set body colour scaled by depth.
  uint32_t dark = 0;
  // The region covers the lower right of the canvas, where the globe sits, inset from the corner.
  for (uint32_t y = 40; y < 98; ++y)
    for (uint32_t x = 120; x < 177; ++x) {
      const Color c = g.at(x, y);
      if (c.b > 0.0f && c.b <= 0.13f && c.r <= 0.02f) ++dark;
    }
  EXPECT_GT(dark, 1000u);
  // The halo outside the disc but inside 63.1 pixels lights only the glow plane.
  const float cx = 177.0f - globe_inset, cy = 98.0f - globe_inset;
  // A point 59 px left of the centre is outside the disc but inside the halo. Its colour stays at
  // 0 while its glow is lit.
  const uint32_t hx = uint32_t(cx - 59.0f), hy = uint32_t(cy);
  EXPECT_EQ(g.at(hx, hy).b, 0.0f);
  EXPECT_GT(g.glowAt(hx, hy).b, 0.0f);
}

}  // namespace
