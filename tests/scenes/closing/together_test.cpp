/*
 * Checks the together scene and the glow stroke: how the canvas size decides between cubes and
 * glow decay, that an empty voxel logo changes only the cube pixels, that the ribbon starts one
 * frame after the scene does, that cubes share the logo's turn while assembled, the glow stroke's
 * window and values, and that long runs of frames stay inside the canvas. The fixture builds the
 * voxel logo before each test. sceneTime and sceneBeat convert between demo seconds and scene
 * beats, with the scene starting at 264 s and 60/140 s per beat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/pictures.h"
#include "player/pictures.h"
#include "scenes/closing/glow_stroke.h"
#include "scenes/closing/landscape.h"
#include "scenes/closing/voxel_cubes.h"
#include "scenes/scenes.h"
#include "tests/support/guarded_canvas.h"

namespace {

constexpr float spb = 0.42857143f;
float sceneTime(float B) { return 264.0f + B * spb; }
float sceneBeat(float t) { return (t - 264.0f) / spb; }

class Together : public ::testing::Test {
 protected:
  void SetUp() override {
    buildVoxelLogo();
    ASSERT_GT(voxel_logo.count, 0u);
  }
};

bool planesEqual(const Canvas& a, const Canvas& b) {
  for (uint64_t i = 0; i < a.pixel_count; ++i)
    if (!sameColor(a.color[i], b.color[i]) || !sameColor(a.glow[i], b.glow[i])) return false;
  return true;
}

TEST_F(Together, LargeCanvasesGetNoCubesAndKeepTheirGlowDecay) {
  struct Case {
    uint32_t w, h;
    float decay;
  };
  // A canvas wider than 256 or taller than 160 gets decay 0.74 and no cubes. A 256 × 160 canvas
  // still gets cubes and decay 0.84.
  for (const Case& k : {Case{257, 98, 0.74f}, Case{177, 161, 0.74f}, Case{177, 98, 0.84f}, Case{256, 160, 0.84f}}) {
    GuardedCanvas g(k.w, k.h);
    renderTogether(g.canvas, sceneTime(6.0f));
    EXPECT_EQ(g.canvas.glow_decay, k.decay) << k.w << "x" << k.h;
    EXPECT_EQ(cube_slots.count > 0, k.decay == 0.84f) << k.w << "x" << k.h;
  }
}

TEST_F(Together, EmptyLogoChangesOnlyTheCubePixels) {
  for (float B : {0.5f, 6.0f, 10.5f, 27.0f}) {
    GuardedCanvas without(177, 98), with(177, 98);
    const uint64_t count = voxel_logo.count;
    // The logo count is set to 0 for one render and restored right after, before any assertion can
    // end the test with an empty logo.
    voxel_logo.count = 0;
    renderTogether(without.canvas, sceneTime(B));
    voxel_logo.count = count;
    EXPECT_EQ(without.canvas.glow_decay, 0.74f);
    renderTogether(with.canvas, sceneTime(B));
    EXPECT_EQ(with.canvas.glow_decay, 0.84f);
    uint64_t covered = 0;
    for (uint64_t i = 0; i < with.canvas.pixel_count; ++i) {
      // Pixels that the cube layer fully covers are left out. Every other pixel must match the
      // render made without the logo in both planes.
      if (cube_layer.coverage[i] == 1) {
        ++covered;
        continue;
      }
      ASSERT_TRUE(sameColor(with.canvas.color[i], without.canvas.color[i])) << B << " " << i;
      ASSERT_TRUE(sameColor(with.canvas.glow[i], without.canvas.glow[i])) << B << " " << i;
    }
    EXPECT_GT(covered, 0u) << B;
  }
}

TEST_F(Together, RibbonStartsOneFrameAfterTheSceneStarts) {
  // 257 wide: no cubes, so the scene is the landscape plus the ribbon.
  for (const float t : {264.0f, 264.0f + 1.0f / 60.0f}) {
    GuardedCanvas scene(257, 98), flight(257, 98);
    renderTogether(scene.canvas, t);
    // Only the colour plane is cleared, and the glow keeps the starting fill. At 264 s the whole
    // scene must equal this landscape.
    std::fill_n(flight.canvas.color, flight.canvas.pixel_count, Color{});
    LandscapeParams p;
    fillTogetherLandscape(p, sceneBeat(t));
    drawLandscape(flight.canvas, p, sceneBeat(t));
    EXPECT_EQ(planesEqual(scene.canvas, flight.canvas), t == 264.0f) << t;
  }
}

TEST_F(Together, CubesShareTheLogoTurnWhileAssembled) {
  for (float B : {4.0f, 5.3f, 7.77f, 9.99f}) {
    GuardedCanvas g(177, 98);
    const float t = sceneTime(B);
    renderTogether(g.canvas, t);
    const Mat3 M = logoTurn(sceneBeat(t));
    ASSERT_GT(cube_slots.count, 0u);
    for (uint32_t i = 0; i < cube_slots.count; ++i)
      ASSERT_EQ(std::memcmp(&cube_slots.axes[i], &M, sizeof M), 0) << B << " " << i;
  }
  // While scattered, some cubes tumble.
  GuardedCanvas g(177, 98);
  renderTogether(g.canvas, sceneTime(1.0f));
  const Mat3 M = logoTurn(sceneBeat(sceneTime(1.0f)));
  bool tumbles = false;
  for (uint32_t i = 0; i < cube_slots.count; ++i)
    tumbles = tumbles || std::memcmp(&cube_slots.axes[i], &M, sizeof M) != 0;
  EXPECT_TRUE(tumbles);
}

TEST(GlowStroke, ShowsFromBeat640ForThreeBeats) {
  // Beat 643 is already outside the window, so the stroke shows from 640 up to, but not including,
  // 643.
  for (float beat : {639.99f, 643.0f, 650.0f}) {
    GuardedCanvas g(177, 98), before(177, 98);
    drawGlowStroke(g.canvas, true, beat);
    EXPECT_TRUE(planesEqual(g.canvas, before.canvas)) << beat;
  }
  GuardedCanvas off(177, 98), before(177, 98);
  drawGlowStroke(off.canvas, false, 640.5f);
  EXPECT_TRUE(planesEqual(off.canvas, before.canvas));

  // At 640 the panel is at full strength: rows 12 to 91, columns 42 to 121 on 177 x 98.
  GuardedCanvas g(177, 98, Color{}, Color{});
  drawGlowStroke(g.canvas, true, 640.0f);
  for (uint32_t y = 0; y < 98; ++y)
    for (uint32_t x = 0; x < 177; ++x) {
      // That is an 80 × 80 square of lit glow, and every pixel outside it keeps no red glow.
      const bool inside = y >= 12 && y <= 91 && x >= 42 && x <= 121;
      EXPECT_EQ(g.glowAt(x, y).r > 0.0f, inside) << x << "," << y;
    }
  // The top-left pixel of the panel: rim, far from the stroke, e = 1.
  const double u = 0.0125, v = 0.00625;
  // The expected glow is computed in double: a smoothstep of u, a Gaussian band L around c, and a
  // multiplier m. The sum is scaled by 0.3, and green uses 0.24 of m.
  const double su = u * u * (3 - 2 * u);
  const double c = 0.5 - (2 * su - 1) * 0.3;
  const double L = 0.85 * std::exp(-std::pow((v - c) / 0.11, 2.0));
  const double m = (1 + 0.34 * (1 - 40 * v)) * (1.25 - 0.53 * v);
  EXPECT_NEAR(g.glowAt(42, 12).r, 0.3 * (L + m * (1 - L)), 1e-5);
  EXPECT_NEAR(g.glowAt(42, 12).g, 0.3 * (L + 0.24 * m * (1 - L)), 1e-5);
}

TEST_F(Together, DrawsNothingOutsideTheCanvasAndKeepsPlanesFinite) {
  struct Size {
    uint32_t w, h;
  };
  for (const Size& z : {Size{3, 3}, Size{177, 98}, Size{256, 160}, Size{640, 98}, Size{177, 300}}) {
    GuardedCanvas flight(z.w, z.h), ending(z.w, z.h), scene(z.w, z.h);
    // The three canvases keep every frame from beat −4 to 54 in half-beat steps. The flight and
    // the whole scene stop at beat 34.
    for (float B = -4.0f; B <= 54.0f; B += 0.5f) {
      LandscapeParams p;
      if (B <= 34.0f) {
        fillTogetherLandscape(p, B);
        drawLandscape(flight.canvas, p, B);
        renderTogether(scene.canvas, sceneTime(B));
      }
      const float e = B - 30.0f;  // ending beats
      // The fade stays 1 until 18.5 ending beats and then falls to 0 over 5.5 beats. For example,
      // B = 51.25 gives e = 21.25 and fade 1 − 2.75 / 5.5 = 0.5.
      fillEndingLandscape(p, B, 1.0f - std::min(std::max((e - 18.5f) / 5.5f, 0.0f), 1.0f));
      drawLandscape(ending.canvas, p, B);
    }
    EXPECT_TRUE(flight.guardsIntact() && flight.planesFinite()) << z.w << "x" << z.h;
    EXPECT_TRUE(ending.guardsIntact() && ending.planesFinite()) << z.w << "x" << z.h;
    EXPECT_TRUE(scene.guardsIntact() && scene.planesFinite()) << z.w << "x" << z.h;
  }
}

}  // namespace
