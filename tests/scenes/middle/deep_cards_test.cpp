#include "scenes/middle/deep_cards.h"

#include <gtest/gtest.h>

#include "tests/support/guarded_canvas.h"

namespace {

TEST(DeepCards, OneCardAtATimeWithItsFade) {
  struct Case {
    float b;
    int index;
    float alpha;
  };
  // 5.9 and 37.9 are 0.1 beat before a card's end: smoothstep(0.1 / 1.2).
  const float tail = 0.0196759f;
  const Case cases[] = {{-0.5f, -1, 0.0f}, {0.0f, 0, 0.0f}, {3.0f, 0, 1.0f},  {5.9f, 0, tail},
                        {6.0f, 1, 0.0f},   {24.0f, 3, 1.0f}, {37.9f, 4, tail}, {38.0f, -1, 0.0f}};
  for (const Case& c : cases) {
    const DeepCardShown s = deepCardAt(c.b);
    EXPECT_EQ(s.index, c.index) << c.b;
    EXPECT_NEAR(s.alpha, c.alpha, 2e-5f) << c.b;
  }
}

TEST(DeepCards, LinesAreScaledAndCentredToTheCanvas) {
  struct Case {
    int32_t chars, width, scale, x;
  };
  const Case cases[] = {
      {9, 200, 3, 7},    // "AWAKE NOW"
      {22, 200, 1, 23},  // "QUIET HERE. NOT EMPTY."
      {9, 177, 2, 26},
      {13, 177, 1, 43},  // "AND LISTENING"
  };
  for (const Case& c : cases) {
    const DeepCardLine line = deepCardLine(c.chars, c.width);
    EXPECT_EQ(line.scale, c.scale) << c.chars << " on " << c.width;
    EXPECT_EQ(line.x, c.x) << c.chars << " on " << c.width;
  }
  EXPECT_EQ(deepCardChars(deep_cards[0], 1), 9);
  EXPECT_EQ(deepCardChars(deep_cards[3], 1), 22);
  EXPECT_EQ(deepCardChars(deep_cards[3], 2), 20);  // line, blank and "ONE"
  EXPECT_EQ(deep_cards[2].line1, " WHAT ARE WE ");
  EXPECT_EQ(deep_cards[2].line2, " MADE OF ");
  EXPECT_EQ(deepCardTop(98), 37);
}

TEST(DeepCards, CardLettersOnTheirRows) {
  GuardedCanvas g(177, 98);
  drawDeepCards(g.canvas, 3.0f);
  for (uint32_t y = 0; y < 98; ++y)
    for (uint32_t x = 0; x < 177; ++x) {
      const bool lit = g.canvas.mask[y * 177 + x] != 0;
      const bool on_lines = (y >= 37 && y < 47) || (y >= 51 && y < 61);
      if (lit) {
        ASSERT_TRUE(on_lines) << x << "," << y;
      }
    }
  // The first glyph of "AWAKE NOW" is at x = 26, blocks 2 wide: A's top row starts at column 2.
  EXPECT_TRUE(g.canvas.mask[37 * 177 + 26 + 2 * 2]);
  EXPECT_TRUE(g.guardsIntact());
}

TEST(DeepCards, BlockGlyphRowsOutsideTheBandKeepTheBase) {
  GuardedCanvas g(20, 14);
  const Color amber{1.0f, 0.84f, 0.42f};
  // 'I' has a full top row; sweep far away leaves every row outside the band.
  drawBlockGlyph(g.canvas, font_6x5, 'I', -2, 1, 2, 2, 1.0f, 9.0f, amber, {0.5f, 0.0f, 0.0f},
                 {0.58f, 0.22f, false});
  EXPECT_FLOAT_EQ(g.at(0, 1).r, 0.58f);
  EXPECT_FLOAT_EQ(g.at(9, 2).g, 0.84f * 0.58f);
  EXPECT_FLOAT_EQ(g.glowAt(0, 1).r, 0.1f + 0.5f);
  EXPECT_EQ(g.canvas.mask[1 * 20 + 0], 1);
  EXPECT_EQ(g.canvas.mask[0], 0);
  // A space and empty blocks draw nothing.
  GuardedCanvas h(20, 14), untouched(20, 14);
  drawBlockGlyph(h.canvas, font_6x5, ' ', 0, 0, 2, 2, 1.0f, 0.5f, amber, amber, {0.58f, 0.22f, true});
  drawBlockGlyph(h.canvas, font_6x5, 'I', 0, 0, 0, 2, 1.0f, 0.5f, amber, amber, {0.58f, 0.22f, true});
  EXPECT_TRUE(sameColor(h.at(2, 0), untouched.at(2, 0)));
  EXPECT_EQ(h.canvas.mask[2], 0);
  EXPECT_TRUE(g.guardsIntact());
}

}  // namespace
