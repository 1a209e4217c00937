/*
 * Checks the ending statistics: digit grouping, the number text for each stat kind, the font
 * choice for both blocks, dimming behind text boxes, when lines appear, and that drawing stays
 * inside canvases of five sizes. numberOf passes w < 205 as the grouping flag, and the cases show
 * that commas appear only from width 205.
 */
#include "scenes/closing/ending_stats.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/guarded_canvas.h"

namespace {

std::string numberOf(StatKind kind, uint32_t w, uint32_t h, uint64_t frames, float age, float beat) {
  // The longest text written is UINT64_MAX with commas, 26 characters plus the terminator.
  char buffer[grouped_buffer_size];
  return std::string(statNumberText(buffer, uint8_t(kind), w, h, frames, w < 205, age, beat));
}

}  // namespace

// With grouping on, commas fall every three digits counted from the right; with it off, only
// digits are written.
TEST(EndingStats, FormatGrouped) {
  const struct {
    uint64_t v;
    const char* grouped;
    const char* plain;
  } cases[] = {
      {0, "0", "0"},
      {999, "999", "999"},
      {1000, "1,000", "1000"},
      {1234567, "1,234,567", "1234567"},
      {UINT64_MAX, "18,446,744,073,709,551,615", "18446744073709551615"},
  };
  for (const auto& c : cases) {
    char buffer[grouped_buffer_size];
    EXPECT_EQ(formatGrouped(buffer, c.v, true), c.grouped);
    EXPECT_EQ(formatGrouped(buffer, c.v, false), c.plain);
  }
}

// pixels is w * h * frames, 80 * 50 * 100 = 400000, and saturates at UINT64_MAX when 4096 * 4096 *
// 2^63 overflows. grid halves the height to give 80 X 25. beats truncates 650.5 to 650 and clamps
// -3 to 0. code_lines grows with age, reaching 39713 by age 2 and holding it at 5.
TEST(EndingStats, NumbersByKind) {
  const struct {
    StatKind kind;
    uint32_t w, h;
    uint64_t frames;
    float age, beat;
    const char* want;
  } cases[] = {
      {StatKind::frames, 204, 98, 12345, 1, 650, "12345"},
      {StatKind::frames, 205, 98, 12345, 1, 650, "12,345"},
      {StatKind::pixels, 80, 50, 100, 1, 650.5f, "400000"},
      {StatKind::grid, 80, 50, 100, 1, 650.5f, "80 X 25"},
      {StatKind::beats, 80, 50, 100, 1, 650.5f, "650"},
      {StatKind::code_lines, 177, 98, 1, 1.0f, 650, "34748"},
      {StatKind::code_lines, 177, 98, 1, 2.0f, 650, "39713"},
      {StatKind::code_lines, 205, 98, 1, 5.0f, 650, "39,713"},
      {StatKind::pixels, 4096, 4096, UINT64_MAX / 2, 1, 650, "18,446,744,073,709,551,615"},
      {StatKind::beats_left, 177, 98, 1, 1, 690.5f, "9"},
      {StatKind::beats, 177, 98, 1, 1, -3.0f, "0"},
      {StatKind::one, 177, 98, 1, 1, 650, "1"},
      {StatKind::none, 177, 98, 1, 1, 650, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberOf(c.kind, c.w, c.h, c.frames, c.age, c.beat), c.want) << int(c.kind) << " " << c.w;
  }
}

TEST(EndingStats, BothBlocksUseTheSmallFont) {
  for (uint32_t w : {80u, 177u, 200u, 400u}) {
    // Six first-block lines and seven second-block lines keep the small font at every width from
    // 80 to 400 with height 400.
    EXPECT_FALSE(statBlockUsesLargeFont(stat_lines_first, 6, w, 400));
    EXPECT_FALSE(statBlockUsesLargeFont(stat_lines_second, 7, w, 400));
  }
}

TEST(EndingStats, DimBehindTextBoxesSkipSpaces) {
  GuardedCanvas g(60, 20);
  Canvas& c = g.canvas;
  for (uint64_t i = 0; i < c.pixel_count; ++i) c.color[i] = c.glow[i] = {1, 1, 1};
  dimBehindText(false, c, " A B", 10, 5, 0.5f);
  for (uint32_t x = 0; x < 60; ++x) {
    // Each character spans 6 columns from x = 10. A covers 16 to 21 and B covers 28 to 33, while
    // the spaces at 10 to 15 and 22 to 27 stay bright.
    const bool dimmed = (x >= 16 && x <= 21) || (x >= 28 && x <= 33);
    EXPECT_EQ(c.at(x, 8).r, dimmed ? 0.5f : 1.0f) << x;
    EXPECT_EQ(c.glowAt(x, 4).g, dimmed ? 0.5f : 1.0f) << x;  // one row above the text
    EXPECT_EQ(c.at(x, 13).r, 1.0f) << x;                      // below the small font's box
  }
}

TEST(EndingStats, LinesAppearOnTheirBeats) {
  GuardedCanvas g(177, 98);
  const Color fill = g.at(0, 0), glow_fill = g.glowAt(0, 0);
  // Any difference from the starting fill in either plane counts as drawn.
  auto changed = [&] { return !g.holdsOnly(fill, glow_fill); };
  // Nothing of the second block before beat 12, the first line from then on.
  drawStatLines(g.canvas, stat_lines_second, 7, 10, true, 1.0f, 11.99f, 657.99f);
  EXPECT_FALSE(changed());
  drawStatLines(g.canvas, stat_lines_second, 7, 10, true, 1.0f, 12.3f, 658.3f);
  EXPECT_TRUE(changed());
}

TEST(EndingStats, StaysInsideTheCanvas) {
  const struct {
    uint32_t w, h;
  } sizes[] = {{1, 1}, {7, 5}, {80, 50}, {177, 98}, {260, 200}};
  for (auto s : sizes) {
    // e runs from -1 to about 25.6 in 0.7 steps, with the beat held at 646 + e, so both blocks are
    // drawn before, during and after each line appears.
    for (float e = -1.0f; e < 26.0f; e += 0.7f) {
      GuardedCanvas g(s.w, s.h);
      drawStatLines(g.canvas, stat_lines_first, 6, 1000, s.w < 205, 1.0f, e, 646.0f + e);
      drawStatLines(g.canvas, stat_lines_second, 7, 1000, s.w < 205, 1.0f, e, 646.0f + e);
      ASSERT_TRUE(g.guardsIntact()) << s.w << "x" << s.h << " e=" << e;
      ASSERT_TRUE(g.planesFinite());
    }
  }
}
