#include "scenes/middle/bit_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/guarded_canvas.h"

namespace {

constexpr Color black{0.0f, 0.0f, 0.0f};

float brightest(Color c) { return std::max({c.r, c.g, c.b}); }

TEST(BitRows, RowsScrollUpIntoTheLaneAndDimThere) {
  // Same seconds, so the same digits; only the beats differ, which scroll row 0 from y = 73 (clear
  // of the lane, rows 39 to 59 on a 98-high canvas) to y = 55 (inside it). Half beats: no sweep and
  // no pulse.
  GuardedCanvas out(177, 98, black, black), in(177, 98, black, black);
  drawBitRows(out.canvas, 5.0f, 1.5f, 1.0f, BitRowMode::scrolling);
  drawBitRows(in.canvas, 5.0f, 13.5f, 1.0f, BitRowMode::scrolling);
  int lit = 0;
  for (uint32_t r = 0; r < 7; ++r)
    for (uint32_t x = 0; x < 177; ++x) {
      const Color a = out.at(x, 73 + r), b = in.at(x, 55 + r);
      ASSERT_EQ(brightest(a) > 0.0f, brightest(b) > 0.0f) << x << "," << r;
      if (brightest(a) == 0.0f) continue;
      ++lit;
      EXPECT_NEAR(brightest(b) / brightest(a), 0.15f, 1e-4f);
      EXPECT_TRUE(sameColor(out.glowAt(x, 73 + r), black));  // no sweep: no glow
    }
  EXPECT_GT(lit, 100);
}

TEST(BitRows, StillRowsAreGreyAtFixedRows) {
  GuardedCanvas g(60, 40, black, black);
  drawBitRows(g.canvas, 3.0f, 7.5f, 1.0f, BitRowMode::still);
  for (uint32_t y = 0; y < 40; ++y) {
    const bool row = y >= 1 && (y - 1) % 9 < 7;  // tops at 1, 10, 19, 28, 37
    bool any = false;
    for (uint32_t x = 0; x < 60; ++x) {
      const Color c = g.at(x, y);
      any = any || brightest(c) > 0.0f;
      EXPECT_TRUE(c.r == c.g && c.g == c.b) << x << "," << y;
    }
    EXPECT_EQ(any, row) << y;
  }
}

TEST(BitRows, NothingWrittenOutsideAnyCanvas) {
  const uint32_t sizes[][2] = {{1, 1}, {11, 5}, {13, 9}, {177, 98}, {400, 300}};
  for (const auto& s : sizes)
    for (BitRowMode mode : {BitRowMode::scrolling, BitRowMode::still}) {
      GuardedCanvas g(s[0], s[1]);
      for (float l = 0.0f; l < 34.0f; l += 0.53f) drawBitRows(g.canvas, l, l / 0.42857143f, 1.0f, mode);
      EXPECT_TRUE(g.guardsIntact()) << s[0] << "x" << s[1];
      EXPECT_TRUE(g.planesFinite()) << s[0] << "x" << s[1];
    }
}

}  // namespace
