/*
 * Checks the raster bar tables: the nine stage ramp lengths and where black and white fall in
 * them, that bar ramps mirror around a white middle, that ball frames repeat in reverse and keep
 * to set rows, and the scroller text and gradient bands.
 */
#include "assets/raster_bars_tables.h"

#include <gtest/gtest.h>

namespace {

// Compares only the three channels, with exact float equality.
bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(RasterBarsTables, StageRampLengthsAndWindow) {
  const size_t lengths[9] = {20, 20, 20, 26, 21, 25, 21, 36, 61};
  for (int s = 0; s < 9; ++s) EXPECT_EQ(bar_stages[s].ramp.size(), lengths[s]) << "stage " << s;
  EXPECT_EQ(bar_stages[7].open, 25u);
  // Gradients hold white after their ten stops; the triple bar has two gaps of three black stops.
  EXPECT_TRUE(same(bar_stages[1].ramp[10], palette_white));
  int black = 0;
  for (Color c : bar_stages[8].ramp) black += c.r + c.g + c.b <= 0.0f;
  EXPECT_EQ(black, 6);
  EXPECT_TRUE(same(bar_stages[8].ramp[11], Color{}));
  EXPECT_TRUE(same(bar_stages[8].ramp[30], palette_white));
}

TEST(RasterBarsTables, BarRampsAreSymmetricAroundWhite) {
  const BarRamp ramps[9] = {bar_ramps[0], bar_ramps[1], bar_ramps[2], bar_ramps[3], bar_ramps[4],
                            bar_ramps[5], ramp_blue,    ramp_green,   ramp_gold};
  for (const BarRamp& r : ramps) {
    // An odd length leaves one middle stop, which must be white; with 21 stops white sits at index
    // 10 and index 0 pairs with 20.
    ASSERT_EQ(r.size() % 2, 1u);
    EXPECT_TRUE(same(r[r.size() / 2], palette_white));
    for (size_t i = 0; i < r.size(); ++i) EXPECT_TRUE(same(r[i], r[r.size() - 1 - i]));
  }
}

TEST(RasterBarsTables, BallFramesMirrorInTimeAndStayInTheirRows) {
  for (uint32_t k = 1; k < ball_frame_count; ++k) {
    for (uint32_t y = 0; y < ball_frame_size; ++y) {
      for (uint32_t x = 0; x < ball_frame_size; ++x) {
        // Frame k must equal frame ball_frame_count − k, so frame 1 matches the last frame and
        // frame 0 is paired with none.
        EXPECT_EQ(ball_frames[k][y][x], ball_frames[ball_frame_count - k][y][x]);
      }
    }
  }
  // Frame 0 is drawn in rows 5..11 only, frames 5 and 6 in rows 1..15.
  const auto rowUsed = [](uint32_t f, uint32_t y) {
    for (uint32_t x = 0; x < ball_frame_size; ++x) {
      if (ball_frames[f][y][x] != 0) return true;
    }
    return false;
  };
  for (uint32_t y = 0; y < ball_frame_size; ++y) {
    EXPECT_EQ(rowUsed(0, y), y >= 5 && y <= 11) << y;
    EXPECT_EQ(rowUsed(6, y), y >= 1 && y <= 15) << y;
  }
  EXPECT_EQ(ball_frames[0][5][6], 2);  // ......chhhs......
  EXPECT_EQ(ball_frames[0][5][7], 3);
  EXPECT_EQ(ball_frames[0][5][10], 1);
}

TEST(RasterBarsTables, ScrollerTextAndBands) {
  ASSERT_EQ(scroller_text.size(), 130u);
  EXPECT_EQ(scroller_text.substr(21, 21), "WE SAW ALL YOUR DEMOS");
  // Twenty-one spaces lead the text; substr(108) is its last 22 characters.
  EXPECT_EQ(scroller_text.find_first_not_of(' '), 21u);
  EXPECT_EQ(scroller_text.substr(108), "COLORS,8,1            ");
  for (int band = 0; band < 5; ++band) {
    // Bands are eight entries wide: band 1 checks index 11 for near-white and that 8 equals 14.
    EXPECT_TRUE(same(raster_gradient[band * 8 + 3], Color{0.97f, 0.97f, 0.97f}));
    EXPECT_TRUE(same(raster_gradient[band * 8], raster_gradient[band * 8 + 6]));
  }
  EXPECT_EQ(boot_tile_chars.size(), 32u);
}

}  // namespace
