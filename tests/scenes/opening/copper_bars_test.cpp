#include "scenes/opening/copper_bars.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/guarded_canvas.h"

namespace {

class CopperBarsTest : public testing::Test {
 protected:
  Canvas& make(uint32_t w, uint32_t h) {
    canvas = *createCanvas(alloc, w, h);
    return *canvas;
  }
  void fill(Color c) { std::fill_n(canvas->color, canvas->pixel_count, c); }
  Color at(uint32_t x, uint32_t y) const { return canvas->color[uint64_t(y) * canvas->width + x]; }
  bool rowIs(uint32_t y, Color c) const {
    for (uint32_t x = 0; x < canvas->width; ++x) {
      const Color p = at(x, y);
      if (p.r != c.r || p.g != c.g || p.b != c.b) return false;
    }
    return true;
  }
  void TearDown() override {
    if (canvas) destroyCanvas(canvas);
  }
  GeneralAllocator alloc;
  Canvas* canvas = nullptr;
};

constexpr Color marker{0.25f, 0.5f, 0.75f};
constexpr Color white{1.0f, 1.0f, 1.0f};

TEST_F(CopperBarsTest, LookPassSetsTheLookAndClears) {
  make(20, 12);
  fill(marker);
  drawCopperBars(*canvas, copper_look_pass, -1.0f, 2.0f);
  EXPECT_TRUE(rowIs(0, Color{}));
  EXPECT_TRUE(rowIs(11, Color{}));
  EXPECT_EQ(canvas->scanline, 1.0f);
  EXPECT_EQ(canvas->vignette, 0.18f);
  EXPECT_FLOAT_EQ(canvas->glow_decay, 0.84f);  // calm is 1 before P 4.5
}

// At P 2 there is no kick and no wobble: main bar 0 sits at 33 + 25.2 sin(2.9) (row 39) and is
// the back bar; bar 1 has not begun opening; the stage bar's white centre is row 33.
TEST_F(CopperBarsTest, BarCentresAtBeatTwo) {
  make(40, 98);
  fill(marker);
  drawCopperBars(*canvas, copper_back_pass, 1.0f, 2.0f);
  EXPECT_TRUE(rowIs(39, white));
  EXPECT_TRUE(rowIs(33, white));
  EXPECT_TRUE(rowIs(0, marker));
  EXPECT_TRUE(rowIs(97, marker));
  fill(marker);
  drawCopperBars(*canvas, copper_front_pass, 1.0f, 2.0f);
  for (uint32_t y = 0; y < 98; ++y) EXPECT_TRUE(rowIs(y, marker)) << y;
}

TEST_F(CopperBarsTest, NothingDrawnBeforeThePartStarts) {
  make(40, 98);
  fill(marker);
  drawCopperBars(*canvas, copper_back_pass, 0.0f, 2.0f);
  drawCopperBars(*canvas, copper_front_pass, 0.0f, 2.0f);
  for (uint32_t y = 0; y < 98; ++y) EXPECT_TRUE(rowIs(y, marker)) << y;
}

// From P 26 the main bars have fallen away; the triple stage bar stands settled on row 33 and its
// black stops leave gaps (rows 14..16 and 50..52) untouched.
TEST_F(CopperBarsTest, TripleBarShowsGapsAfterTheFall) {
  make(30, 98);
  fill(marker);
  drawCopperBars(*canvas, copper_back_pass, 10.0f, 27.0f);
  drawCopperBars(*canvas, copper_front_pass, 10.0f, 27.0f);
  EXPECT_TRUE(rowIs(33, white));
  for (uint32_t y : {14u, 15u, 16u, 50u, 51u, 52u, 2u, 64u}) EXPECT_TRUE(rowIs(y, marker)) << y;
  for (uint32_t y : {3u, 13u, 17u, 49u, 53u, 63u}) EXPECT_FALSE(rowIs(y, marker)) << y;
}

TEST_F(CopperBarsTest, RasterBarRowsOutsideTheCanvasAreSkipped) {
  make(7, 5);
  fill(marker);
  const Color stops[5] = {{0.2f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.5f}, white, {0.5f, 0.5f, 0.5f},
                          {0.2f, 0.2f, 0.2f}};
  RasterBar bar{stops, stops, 0, 0, 1.0f, 0.1f, 1.0f, 0.0f, 0.0f, 0.0f};
  drawRasterBar(*canvas, bar, BarMotion{5.0f, 0.1f, 1.0f, 10.0f, 0.0f}, -1.0f);
  EXPECT_TRUE(rowIs(0, Color{0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(rowIs(1, Color{0.2f, 0.2f, 0.2f}));
  EXPECT_TRUE(rowIs(2, marker));
  drawRasterBar(*canvas, bar, BarMotion{5.0f, 0.1f, 1.0f, 10.0f, 0.0f}, 5.0f);
  EXPECT_TRUE(rowIs(4, Color{0.5f, 0.5f, 0.5f}));
  drawRasterBar(*canvas, bar, BarMotion{-0.1f, 0.1f, 1.0f, 10.0f, 0.0f}, 2.0f);
  EXPECT_TRUE(rowIs(2, marker));  // not opened yet
}

struct FlashCase {
  float P;
  uint64_t slot;
  float slot_flash;
  bool any_all_flash;
};

// Flashes at P 6, 10, 14, 18, 22 hit slots 3k mod 8 and, half a beat later, 3k + 5 mod 8.
TEST(RasterBarSchedule, FlashesAtTheListedBeats) {
  const FlashCase cases[] = {
      {6.2f, 3, 0.75f, true},  {6.2f, 0, 0.0f, true},  {6.7f, 0, 0.75f, true},
      {10.2f, 6, 0.75f, true}, {10.7f, 3, 0.75f, true}, {14.2f, 1, 0.75f, true},
      {18.2f, 4, 0.75f, true}, {22.2f, 7, 0.75f, true}, {22.7f, 4, 0.75f, true},
      {2.2f, 6, 0.0f, false},  {26.2f, 2, 0.0f, false}, {5.9f, 3, 0.0f, false},
  };
  for (const FlashCase& c : cases) {
    const BallFlash f = rasterBarSchedule(c.P, c.slot);
    EXPECT_NEAR(f.slot_flash, c.slot_flash, 1e-4) << c.P << " slot " << c.slot;
    EXPECT_EQ(f.all_flash > 0.0f, c.any_all_flash) << c.P;
  }
  EXPECT_FLOAT_EQ(rasterBarSchedule(6.4f, 3).slot_flash, 1.0f);
}

// Where the pixels of ball i's own colour lie after one pass.
struct Box {
  int64_t x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};

Box ballBox(const Canvas& c, Color colour) {
  Box b;
  for (uint32_t y = 0; y < c.height; ++y) {
    for (uint32_t x = 0; x < c.width; ++x) {
      const Color p = c.color[uint64_t(y) * c.width + x];
      if (p.r == colour.r && p.g == colour.g && p.b == colour.b) {
        b.x0 = std::min<int64_t>(b.x0, x);
        b.y0 = std::min<int64_t>(b.y0, y);
        b.x1 = std::max<int64_t>(b.x1, x);
        b.y1 = std::max<int64_t>(b.y1, y);
      }
    }
  }
  return b;
}

// At P 6.4 ball 3 (odd) has fallen to 0.95 of the height, shows frame 6 and is drawn in front.
TEST_F(CopperBarsTest, FlashingBallFallsAndComesToTheFront) {
  make(177, 98);
  fill(Color{});
  drawBallSprites(*canvas, 6.4f, 0);
  EXPECT_TRUE(ballBox(*canvas, ball_colors[3]).empty());
  fill(Color{});
  drawBallSprites(*canvas, 6.4f, 1);
  const Box b = ballBox(*canvas, ball_colors[3]);
  ASSERT_FALSE(b.empty());
  // Centre row 0.95 * 98 = 93.1: frame 6 starts at row round(84.6) = 85, its first row 1 empty,
  // and runs past the bottom edge.
  EXPECT_GE(b.y0, 86);
  EXPECT_LE(b.y0, 88);
  EXPECT_EQ(b.y1, 97);
  // Without a flash the same ball is behind the bars, near the middle band.
  fill(Color{});
  drawBallSprites(*canvas, 5.5f, 0);
  const Box calm = ballBox(*canvas, ball_colors[3]);
  ASSERT_FALSE(calm.empty());
  EXPECT_LT(calm.y1, 33 + 22 + 9);
}

TEST_F(CopperBarsTest, BallsAbsentBeforeBeatFourAndAfterFading) {
  make(177, 98);
  for (float P : {3.9f, 28.6f}) {
    fill(marker);
    drawBallSprites(*canvas, P, 0);
    drawBallSprites(*canvas, P, 1);
    for (uint32_t y = 0; y < 98; ++y) EXPECT_TRUE(rowIs(y, marker)) << P << " row " << y;
  }
}

// Every pass over the whole part on canvases smaller than the balls and bars.
TEST(CopperBars, TinyCanvasesAreClipped) {
  for (auto [w, h] : {std::pair{1u, 1u}, {3u, 2u}, {17u, 9u}, {60u, 20u}}) {
    GuardedCanvas g(w, h);
    for (float P = -1.0f; P < 32.0f; P += 0.37f) {
      drawCopperBars(g.canvas, copper_look_pass, P + 1.0f, P);
      drawBallSprites(g.canvas, P, 0);
      drawCopperBars(g.canvas, copper_back_pass, P + 1.0f, P);
      drawCopperBars(g.canvas, copper_front_pass, P + 1.0f, P);
      drawBallSprites(g.canvas, P, 1);
      ASSERT_TRUE(g.guardsIntact()) << w << "x" << h << " at " << P;
      ASSERT_TRUE(g.planesFinite()) << w << "x" << h << " at " << P;
    }
  }
}

}  // namespace
