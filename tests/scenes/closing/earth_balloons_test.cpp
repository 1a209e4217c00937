/*
 * Checks the earth-and-balloons scene and its helpers: which balloon rows ever appear, the
 * balloon's grid and placement, the in-place plane shift against a copying reference, the shake
 * threshold, the opening fade and the large-canvas path, and that the scene and each of its
 * routines stay inside the canvas. Time is carried as scene seconds s and beats b = 140 * s / 60.
 */
#include "scenes/closing/earth_balloons.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "scenes/closing/balloons.h"
#include "scenes/closing/captions.h"
#include "scenes/closing/fireworks.h"
#include "scenes/closing/fly_through.h"
#include "scenes/closing/greetings.h"
#include "scenes/closing/plane_shift.h"
#include "scenes/closing/sky_effects.h"
#include "scenes/scenes.h"
#include "tests/support/guarded_canvas.h"

namespace {

// Seconds per beat at 140 beats a minute: 60 / 140.
constexpr float seconds_per_beat_f = 0.42857143f;

TEST(EarthBalloons, OnlySixBalloonRowsEverDraw) {
  // The balloons fade out by scene beat ~83.5 (night time ~12.2 s), before the later rows rise.
  std::set<uint32_t> drawn;
  // Steps at 60 frames a second up to beat 92: 92 * 60 * 60 / 140 = 2365 in integer arithmetic,
  // with one frame more for the end.
  for (int frame = 0; frame <= 92 * 60 * 60 / 140 + 1; ++frame) {
    const float s = float(frame) / 60.0f;
    const float b = 140.0f * s / 60.0f;
    const FireworkFlash flash = fireworkFlash(b, 177, 98);
    for (uint32_t i = 0; i < balloon_count; ++i) {
      // Each pose receives the current flash's strength and position and the B fade from
      // earthFades.
      const BalloonPose p =
          balloonPose(balloon_specs[i], s, b, earthFades(b).B, 177.0f, 98.0f, flash.strength, flash.x, flash.y);
      if (p.drawn && p.alpha > 0.0f) drawn.insert(i);
    }
  }
  // Only these six indices are ever drawn with positive alpha.
  EXPECT_EQ(drawn, (std::set<uint32_t>{3, 5, 7, 9, 12, 13}));
}

TEST(EarthBalloons, BalloonOfSize108CoversItsGrid) {
  EXPECT_EQ(balloonGrid(1.08f).columns, 26);
  EXPECT_EQ(balloonGrid(1.08f).rows, 23);
  EXPECT_EQ(balloonGrid(1.0f).columns, 24);
  EXPECT_EQ(balloonGrid(0.0f).rows, 0);
  EXPECT_EQ(balloonGrid(-1.0f).columns, 0);

  GuardedCanvas g(80, 60, {}, {});
  const float x = 40.0f, y = 30.0f, size = 1.08f;
  drawBalloon(g.canvas, {0.22f, 0.85f, 1.0f}, x, y, size, 1.0f, 1.0f);
  int top = 99, bottom = -1, left = 99, right = -1;
  for (uint32_t py = 0; py < 60; ++py)
    for (uint32_t px = 0; px < 80; ++px)
      if (g.at(px, py).b > 0.0f) {
        top = std::min(top, int(py));
        bottom = std::max(bottom, int(py));
        left = std::min(left, int(px));
        right = std::max(right, int(px));
      }
  // Envelope row 0 to basket row 20 fill all 23 output rows; the widest rows (columns 5-19)
  // land on output columns 6-21.
  const int x0 = int(x - 12.0f * size), y0 = int(y - 10.5f * size);
  EXPECT_EQ(top, y0);
  EXPECT_EQ(bottom, y0 + 22);
  EXPECT_EQ(left, x0 + 6);
  EXPECT_EQ(right, x0 + 21);
  // The top rows are whitened, the body is the colour.
  EXPECT_FLOAT_EQ(g.at(uint32_t(x0 + 12), uint32_t(y0)).r, 0.22f * 0.45f + 0.55f);
  EXPECT_TRUE(g.guardsIntact());
}

// The copy-based reference: new (x, y) = old (x - dx, y - dy), or zero.
std::vector<Color> shiftedCopy(const std::vector<Color>& in, int32_t w, int32_t h, int32_t dx, int32_t dy) {
  // The vector starts with value-initialised colours, so pixels with no source stay zero.
  std::vector<Color> out(in.size());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = x - dx, sy = y - dy;
      if (sx >= 0 && sx < w && sy >= 0 && sy < h) out[size_t(y * w + x)] = in[size_t(sy * w + sx)];
    }
  return out;
}

TEST(EarthBalloons, ShiftPlaneMatchesACopy) {
  constexpr int32_t w = 7, h = 5;
  std::vector<Color> plane(w * h);
  // Distinct values in each pixel make any misplaced move show up in the comparison.
  for (int32_t i = 0; i < w * h; ++i) plane[size_t(i)] = {float(i + 1), float(2 * i), 0.5f};
  const std::pair<int32_t, int32_t> shifts[] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1},  {0, -1}, {2, 1},
                                                {-2, -1}, {3, -2}, {-3, 2}, {6, 4}, {-6, -4}};
  for (auto [dx, dy] : shifts) {
    std::vector<Color> got = plane;
    shiftPlane(got.data(), got.size(), w, h, dx, dy);
    const std::vector<Color> want = shiftedCopy(plane, w, h, dx, dy);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(sameColor(got[i], want[i])) << dx << "," << dy << " @" << i;
  }
  // A shift of the full width 7 or the full height 5 moves every pixel off the plane, so all of
  // them must be zero.
  for (auto [dx, dy] : {std::pair{7, 0}, std::pair{-7, 0}, std::pair{0, 5}, std::pair{1, -5}}) {
    std::vector<Color> got = plane;
    shiftPlane(got.data(), got.size(), w, h, dx, dy);
    for (const Color& c : got) ASSERT_TRUE(sameColor(c, {})) << dx << "," << dy;
  }
}

TEST(EarthBalloons, WeakShakeMovesNothing) {
  for (float b : {66.0f, 70.3f, 74.1f, 80.77f, 86.02f}) {
    // A strength of 0.29 yields no pixel offset on every beat tried.
    const ShakeOffset o = shakeOffset(0.29f, b);
    EXPECT_EQ(o.dx, 0) << b;
    EXPECT_EQ(o.dy, 0) << b;
  }
  // The shake of a big burst does move the picture on some beats.
  int moved = 0;
  // Thirty steps of 0.01 from beat 74, where fireworkShake carries a fresh kick. More than five of
  // them must move the picture.
  for (float b = 74.0f; b < 74.3f; b += 0.01f) {
    const ShakeOffset o = shakeOffset(fireworkShake(b), b);
    moved += o.dx != 0 || o.dy != 0;
  }
  EXPECT_GT(moved, 5);
}

TEST(EarthBalloons, OpensOnWhiteAndHidesTheFlightOnLargeCanvases) {
  GuardedCanvas g(177, 98);
  renderEarthBalloons(g.canvas, earth_balloons_start);
  // At the scene's start the canvas fades 0.85 toward white.
  EXPECT_FLOAT_EQ(g.canvas.fade, 0.85f);
  EXPECT_TRUE(sameColor(g.canvas.fade_color, {1.0f, 1.0f, 1.0f}));

  // 178 x 141 = 25,098 pixels: the day backdrop is skipped, the flight state is not touched.
  renderEarthBalloons(g.canvas, earth_balloons_start + 2.0f);
  // Comparing the view before and after shows that the big render left the width and last step as
  // the preceding 177x98 render set them.
  const FlyThroughView before = flyThroughView();
  GuardedCanvas big(178, 141);
  renderEarthBalloons(big.canvas, earth_balloons_start + 8.0f);
  const FlyThroughView after = flyThroughView();
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.last_step, before.last_step);
}

TEST(EarthBalloons, EverythingWritesOnlyInsideTheCanvas) {
  const float beats[] = {523.0f, 524.0f, 524.2f, 528.0f, 532.0f, 536.3f, 548.9f, 564.6f,
                         571.5f, 576.0f, 579.0f, 590.0f, 598.0f, 604.5f, 607.3f, 610.5f,
                         612.0f, 614.8f, 616.0f, 617.0f};
  for (auto [w, h] : {std::pair{1u, 1u}, std::pair{7u, 5u}, std::pair{177u, 98u}, std::pair{178u, 141u}}) {
    GuardedCanvas scene(w, h);
    for (float beat : beats) {
      // t is seconds from the show's start, and s and b are rebased to the scene's start.
      const float t = beat * seconds_per_beat_f;
      renderEarthBalloons(scene.canvas, t);
      ASSERT_TRUE(scene.guardsIntact()) << w << "x" << h << " " << beat;
      ASSERT_TRUE(scene.planesFinite()) << w << "x" << h << " " << beat;

      // Each routine on its own, on a fresh canvas.
      const float s = t - earth_balloons_start, b = 140.0f * s / 60.0f;
      GuardedCanvas g(w, h);
      drawDepthStarfield(g.canvas, earth_balloons_starfield, s, 1.0f);
      drawEarthGlobe(g.canvas, s, 1.0f, 0.0f);
      drawGreetings(g.canvas, b, 1.0f);
      drawFireworks(g.canvas, b);
      drawLargeBalloons(g.canvas, s, b);
      // Balloons sit at mid-height, with sizes from 0.62 to 1.1 by nearness and colours taken
      // modulo the six-entry palette.
      for (const BalloonSpec& balloon : balloon_specs)
        drawBalloon(g.canvas, balloon_palette[balloon.palette_index % 6], balloon.x_fraction * float(w),
                    float(h) * 0.5f, 0.62f + 0.48f * balloon.nearness, 1.0f, 1.2f);
      for (const CaptionCard& card : caption_cards) drawCaptionCard(g.canvas, card, b);
      updateFlyThrough(g.canvas, s, 1.0f);
      // Moves the finished colour plane 2 right and 1 up.
      shiftPlane(g.canvas.color, g.canvas.pixel_count, w, h, 2, -1);
      ASSERT_TRUE(g.guardsIntact()) << w << "x" << h << " " << beat;
      ASSERT_TRUE(g.planesFinite()) << w << "x" << h << " " << beat;
    }
  }
}

}  // namespace
