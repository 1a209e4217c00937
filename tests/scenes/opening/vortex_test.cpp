#include "scenes/opening/vortex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "engine/maths.h"
#include "tests/support/guarded_canvas.h"
#include "scenes/scenes.h"

namespace {

constexpr float seconds(float beat) { return beat / 2.3333333f; }

TEST(Vortex, HeadphonesTurnTiltAndRollAsTheFormulasFix) {
  const double tilt_c = 0.970295727, tilt_s = 0.241921902;
  const double five_degrees = 0.0872664601;
  // Size at beat 190 (the scale's low point, on a beat) and at 194 (its middle, on a beat).
  const double s190 = 68.0 * 0.92 * 0.8 * 1.36 / 0.8;
  const double s194 = 68.0 * 0.92 * 1.0 * 1.36 / 0.8;
  struct Case {
    float beat;
    Point3f p;
    double x, y, depth;  // on a 177 x 98 canvas
  };
  const Case cases[] = {
      // The hinge point of the band sits on the canvas centre whatever the turn.
      {190.0f, {0.0f, 0.1f, 0.0f}, 88.5, 49.0, 0.0},
      {193.3f, {0.0f, 0.1f, 0.0f}, 88.5, 49.0, 0.0},
      // Facing front, no roll: a point to the right stays level.
      {190.0f, {0.4f, 0.1f, 0.0f}, 88.5 + 0.4 * s190, 49.0, 0.0},
      // The fixed tilt leans the top away from the viewer, and perspective shrinks it.
      {190.0f,
       {0.0f, 0.5f, 0.0f},
       88.5,
       49.0 - 0.4 * tilt_c * s190 * 3.0 / (3.0 + 0.4 * tilt_s),
       0.4 * tilt_s},
      // Half a turn later the right point is on the left, rolled by five degrees.
      {194.0f,
       {0.4f, 0.1f, 0.0f},
       88.5 - 0.4 * std::cos(five_degrees) * s194,
       49.0 + 0.4 * std::sin(five_degrees) * s194,
       0.0},
      // A quarter turn: a point at the back swings to the right side.
      {192.0f,
       {0.0f, 0.1f, 0.4f},
       88.5 + 0.4 * std::cos(five_degrees * std::sin(M_PI / 4)) * 68.0 * 0.92 *
                  (1.0 + 0.2 * std::sin(M_PI / 4 - M_PI / 2)) * 1.36 / 0.8,
       49.0 - 0.4 * std::sin(five_degrees * std::sin(M_PI / 4)) * 68.0 * 0.92 *
                  (1.0 + 0.2 * std::sin(M_PI / 4 - M_PI / 2)) * 1.36 / 0.8,
       0.0},
  };
  for (const Case& c : cases) {
    const ProjectedPoint p = projectPoint(headphonePose(c.beat, 177.0f, 98.0f), c.p);
    EXPECT_NEAR(p.x, c.x, 2e-3) << c.beat;
    EXPECT_NEAR(p.y, c.y, 2e-3) << c.beat;
    EXPECT_NEAR(p.depth, c.depth, 1e-5) << c.beat;
  }
}

TEST(Vortex, HeadphonesMakeOneFullTurnEveryEightBeats) {
  for (float beat : {190.0f, 195.5f, 201.25f}) {
    const HeadphonePose a = headphonePose(beat, 177.0f, 98.0f), b = headphonePose(beat + 8.0f, 177.0f, 98.0f);
    EXPECT_NEAR(a.cos_yaw, b.cos_yaw, 1e-4f);
    EXPECT_NEAR(a.sin_yaw, b.sin_yaw, 1e-4f);
  }
}

TEST(Vortex, SegmentListDropsWhatExceedsItsCapacity) {
  SegmentList list;
  buildHeadphones(list);
  EXPECT_EQ(list.count, 32u + 9u + 2u * 34u);  // band arcs, struts, two cups
  for (int i = 0; i < 300; ++i) appendSegment(list, {}, {1.0f, 0.0f, 0.0f});
  EXPECT_EQ(list.count, SegmentList::capacity);
  appendRing3D(list, {}, {1, 0, 0}, {0, 1, 0}, 1.0f, 10);
  EXPECT_EQ(list.count, SegmentList::capacity);
}

TEST(Vortex, Ring3DIsAClosedPolygonOnItsCircle) {
  SegmentList list;
  const Point3f centre{1.0f, 2.0f, 3.0f};
  appendRing3D(list, centre, {0, 1, 0}, {0, 0, 1}, 0.5f, 8);
  ASSERT_EQ(list.count, 8u);
  for (uint64_t k = 0; k < 8; ++k) {
    const Segment3f& s = list.segments[k];
    EXPECT_FLOAT_EQ(s.a.x, 1.0f);
    EXPECT_NEAR(std::hypot(s.a.y - 2.0f, s.a.z - 3.0f), 0.5, 1e-6);
    const Segment3f& next = list.segments[(k + 1) % 8];
    EXPECT_FLOAT_EQ(s.b.y, next.a.y) << "unbroken";
    EXPECT_FLOAT_EQ(s.b.z, next.a.z);
  }
  // It starts at angle 0 (point 0 to point 1) and closes back on point 0.
  EXPECT_NEAR(list.segments[0].a.y, 2.5f, 1e-6f);
  EXPECT_NEAR(list.segments[7].b.y, 2.5f, 1e-6f);
}

TEST(Vortex, NothingSurvivesFromTheFrameBefore) {
  for (float beat : {186.0f, 201.0f, 225.05f}) {
    GuardedCanvas a(177, 98, Color{5.0f, 5.0f, 5.0f}), b(177, 98, Color{});
    for (uint64_t i = 0; i < a.canvas.pixel_count; ++i) a.canvas.glow[i] = Color{9.0f, 9.0f, 9.0f};
    renderVortex(a.canvas, seconds(beat));
    renderVortex(b.canvas, seconds(beat));
    for (uint64_t i = 0; i < a.canvas.pixel_count; ++i) {
      ASSERT_EQ(a.canvas.color[i].r, b.canvas.color[i].r) << beat;
      ASSERT_EQ(a.canvas.color[i].b, b.canvas.color[i].b) << beat;
      ASSERT_EQ(a.canvas.glow[i].g, b.canvas.glow[i].g) << beat;
    }
    EXPECT_EQ(a.canvas.glow_decay, 0.74f);
    EXPECT_EQ(a.canvas.scanline, 1.0f);
    EXPECT_EQ(a.canvas.vignette, 0.28f);
  }
}

// Pixels of the middle of the screen (clear of both badges) where the headphones' red outshines
// the tunnel, split by which of green and blue follows.
void countHeadphoneHues(float beat, int& amber, int& magenta) {
  GuardedCanvas g(177, 98, Color{});
  renderVortex(g.canvas, seconds(beat));
  amber = magenta = 0;
  for (uint32_t y = 22; y < 78; ++y)
    for (uint32_t x = 40; x < 137; ++x) {
      const Color c = g.canvas.at(x, y);
      if (!(c.r > 0.4f && c.r > 1.5f * std::max(c.g, c.b))) continue;
      ++(c.g > c.b ? amber : magenta);
    }
}

TEST(Vortex, HeadphonesTurnFromAmberToMagentaOverBeats214To216) {
  int amber, magenta;
  countHeadphoneHues(208.8f, amber, magenta);
  EXPECT_GT(amber, 40);
  EXPECT_LT(magenta, amber / 10);
  countHeadphoneHues(218.8f, amber, magenta);
  EXPECT_GT(magenta, 40);
  EXPECT_LT(amber, magenta / 10);
}

TEST(Vortex, TunnelCentreIsDark) {
  // At beat 186 (l = 0) the centre lies at (0.5 x 177, (0.5 + 0.36 sin 1.3) x 98) = (88.5, 82.99).
  GuardedCanvas g(177, 98);
  renderVortex(g.canvas, 79.7142868f);
  const Color centre = g.canvas.at(88, 83);
  EXPECT_LT(centre.r + centre.g + centre.b, 0.05f);
  EXPECT_TRUE(g.planesFinite());
}

TEST(Vortex, BeatKickGrowsUntilItsCapThenKeepsItsSize) {
  // Up to the cap the depth is the uncapped expression, bit for bit.
  for (float beat : {186.0f, 186.5f, 187.0f, 187.5f, 187.86f}) {
    const float t = seconds(beat);
    const float l = t - 79.7142868f;
    ASSERT_LE(l, vortex_kick_cap_s);
    for (float p : {0.0f, 0.25f, 0.6f, 1.0f}) {
      const float p3 = p * p * p;
      const float uncapped = 0.55f * l * (1.0f + 0.9f * p3);
      EXPECT_EQ(std::bit_cast<uint32_t>(vortexTravel(l, p)), std::bit_cast<uint32_t>(uncapped)) << beat << " " << p;
    }
  }
  // At beat 220 the kick is the capped one: the jump on the beat no longer grows with the time.
  for (float beat : {220.0f, 220.3f}) {
    const float t = seconds(beat);
    const float l = t - 79.7142868f;
    const float p = 1.0f - frac(t * 2.3333333f);
    EXPECT_FLOAT_EQ(vortexTravel(l, p), 0.55f * l + 0.495f * vortex_kick_cap_s * p * p * p) << beat;
  }
  const float l = seconds(220.0f) - 79.7142868f;
  EXPECT_NEAR(vortexTravel(l, 1.0f) - vortexTravel(l, 0.0f), 0.495f * vortex_kick_cap_s, 1e-4f);
  EXPECT_NEAR(vortexTravel(2.0f * l, 1.0f) - vortexTravel(2.0f * l, 0.0f), 0.495f * vortex_kick_cap_s, 1e-4f);
  EXPECT_LT(0.495f * vortex_kick_cap_s, 0.55f * l * 0.9f / 10.0f) << "the uncapped kick at 220 is over ten times larger";
}

}  // namespace
