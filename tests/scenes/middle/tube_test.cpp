/*
 * Tests the tube scene's row renderer: eight-lane against one-lane output, any split into row
 * bands, the switch of data_modulus at tube beat 28, and the light and field-of-view punch across
 * a two-beat cycle. Each case first builds TubeEnvelopes from local seconds, then a TubeJob for a
 * canvas from those same envelopes, then renders rows. Because both sides of a comparison share
 * one envelope, any difference can come only from the renderer.
 */
#include "scenes/middle/tube.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/guarded_canvas.h"

namespace {

// 32 × 0.42857143 = 13.714286 local seconds.
constexpr float tube_start = 13.714286f;  // local seconds of local beat 32

// Converts a tube beat to local seconds: u = 10 gives 13.714286 + 4.2857143 = 18.0.
float localSeconds(float u) { return tube_start + u * 0.42857143f; }

// Uses a's pixel count for both canvases, so the two must be the same size.
bool sameBits(const Canvas& a, const Canvas& b) {
  const uint64_t n = a.pixel_count;
  return std::memcmp(a.color, b.color, n * sizeof(Color)) == 0 && std::memcmp(a.glow, b.glow, n * sizeof(Color)) == 0;
}

TEST(Tube, EightLanesAndOneGiveTheSamePlanes) {
  // 37 columns: the last group of eight is partial.
  for (const float u : {0.5f, 9.3f, 20.0f, 29.1f, 31.7f}) {
    GuardedCanvas eight(37, 23), one(37, 23);
    const float l = localSeconds(u);
    const TubeEnvelopes e = tubeEnvelopes(l);
    const TubeJob j8 = makeTubeJob(eight.canvas, l, e), j1 = makeTubeJob(one.canvas, l, e);
    renderTubeRows(&j8, 0, 23);
    renderTubeRowsOneLane(&j1, 0, 23);
    EXPECT_TRUE(sameBits(eight.canvas, one.canvas)) << u;
    EXPECT_TRUE(eight.guardsIntact());
    EXPECT_TRUE(eight.planesFinite());
  }
}

TEST(Tube, AnySplitOfBandsEqualsOneCallAndBandsKeepToTheirRows) {
  const float l = localSeconds(14.2f);
  GuardedCanvas whole(40, 30);
  const TubeEnvelopes e = tubeEnvelopes(l);
  const TubeJob jw = makeTubeJob(whole.canvas, l, e);
  renderTubeRows(&jw, 0, 30);
  // Each row lists band boundaries, and lengths gives how many entries of that row are used.
  // Consecutive pairs render one band, including the one-row band [7,8).
  const uint32_t splits[][6] = {{0, 30}, {0, 1, 30}, {0, 13, 26, 30}, {0, 7, 8, 19, 29, 30}};
  const uint32_t lengths[] = {2, 3, 4, 6};
  for (int s = 0; s < 4; ++s) {
    GuardedCanvas banded(40, 30);
    const TubeJob jb = makeTubeJob(banded.canvas, l, e);
    for (uint32_t i = 0; i + 1 < lengths[s]; ++i) renderTubeRows(&jb, splits[s][i], splits[s][i + 1]);
    EXPECT_TRUE(sameBits(whole.canvas, banded.canvas)) << s;
  }
  // One band alone writes its rows and nothing else.
  GuardedCanvas band(40, 30);
  // A fresh canvas that nothing draws on, serving as the reference for every row outside the band.
  GuardedCanvas untouched(40, 30);
  const TubeJob jb = makeTubeJob(band.canvas, l, e);
  renderTubeRows(&jb, 11, 17);
  // An empty band, which must leave every row as it was.
  renderTubeRows(&jb, 5, 5);
  for (uint32_t y = 0; y < 30; ++y) {
    const bool inside = y >= 11 && y < 17;
    for (uint32_t x = 0; x < 40; ++x) {
      const Canvas& want = inside ? whole.canvas : untouched.canvas;
      const uint64_t i = uint64_t(y) * 40 + x;
      ASSERT_EQ(std::memcmp(&band.canvas.color[i], &want.color[i], sizeof(Color)), 0) << x << "," << y;
      ASSERT_EQ(std::memcmp(&band.canvas.glow[i], &want.glow[i], sizeof(Color)), 0) << x << "," << y;
    }
  }
  EXPECT_TRUE(band.guardsIntact());
}

TEST(Tube, EveryCellCanCarryDigitsOnlyAfterBeat28) {
  GuardedCanvas canvas(8, 8);
  struct Case {
    float u;
    uint32_t modulus;
  };
  // Both 27.99 and 27.9 still give 3, and from 28.1 the modulus drops to 1.
  for (const Case& c : {Case{10.0f, 3}, Case{27.99f, 3}, Case{27.9f, 3}, Case{28.1f, 1}, Case{31.0f, 1}}) {
    const float l = localSeconds(c.u);
    EXPECT_EQ(makeTubeJob(canvas.canvas, l, tubeEnvelopes(l)).data_modulus, c.modulus) << c.u;
  }
}

TEST(Tube, LightRingAndPunchFollowTheTwoBeatCycle) {
  GuardedCanvas canvas(8, 8);
  // On an even tube beat: no light, 24 units ahead, and the widest view.
  const float even = localSeconds(10.0f);
  const TubeEnvelopes e = tubeEnvelopes(even);
  const TubeJob j = makeTubeJob(canvas.canvas, even, e);
  EXPECT_NEAR(j.light, 0.0f, 1e-5f);
  // On an even beat the light sits 24 units ahead of the camera's z. By beat 11.99 it has come
  // back to the camera.
  EXPECT_NEAR(j.light_z - j.origin[2], 24.0f, 1e-3f);
  // The punch widens the view by 0.12 times the envelope's g. By beat 11.99 it is gone, leaving a
  // fov of exactly 1.
  EXPECT_FLOAT_EQ(j.fov, 1.0f + 0.12f * e.g);
  // Just before the next even beat: full strength at the camera, the punch gone.
  const float late = localSeconds(11.99f);
  const TubeEnvelopes el = tubeEnvelopes(late);
  const TubeJob jl = makeTubeJob(canvas.canvas, late, el);
  EXPECT_NEAR(jl.light, el.g, 0.02f);
  EXPECT_NEAR(jl.light_z - jl.origin[2], 0.0f, 0.2f);
  EXPECT_EQ(jl.fov, 1.0f);
}

}  // namespace
