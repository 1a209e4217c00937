/*
 * Exercises the letter band helpers: the fade strength of a card, the band's rows, the darkening
 * and edge light drawn by drawLetterBand, the scrolling glyph cell, highlight lookup and clipping.
 * Each drawing test fills a GuardedCanvas with a known colour and glow and then compares pixels
 * against that fill, so any change shows up as a difference. guardsIntact reports writes outside
 * the canvas, and planesFinite reports non-finite values.
 */
#include "scenes/common/letter_band.h"

#include <gtest/gtest.h>

#include "scenes/opening/love_letter_scroll.h"
#include "tests/support/guarded_canvas.h"

namespace {

// Shared background colour; any pixel no longer equal to it counts as drawn.
constexpr Color fill{0.3f, 0.2f, 0.4f};

// Turns the band off so that only the glyphs change the canvas.
LetterStyle lettersOnly() {
  LetterStyle s = love_letter_style;
  s.band_on = 0;
  return s;
}

// With duration 8, the expected values fit a one-beat linear ramp at each end: 0.5 beats in gives
// 0.5, and 7.5 gives 0.5. keep_in removes the ramp at the start, keep_out removes the one at the
// end, and the middle (4) is always 1.
TEST(LetterBand, StrengthFadesUnlessANeighbourKeepsIt) {
  const LetterCard card{.text = "AND", .duration = 8.0f};
  struct Case {
    bool keep_in, keep_out;
    float local, strength;
  } cases[] = {
      {true, true, 0.0f, 1.0f},   {true, true, 8.0f, 1.0f},   {false, false, 0.0f, 0.0f},
      {false, false, 0.5f, 0.5f}, {false, true, 0.5f, 0.5f},  {true, false, 7.5f, 0.5f},
      {true, false, 8.0f, 0.0f},  {false, false, 4.0f, 1.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(letterBandStrength(card, c.keep_in, c.keep_out, c.local), c.strength)
        << c.keep_in << c.keep_out << " at " << c.local;
}

TEST(LetterBand, LoveLetterGeometry) {
  const BandLetterGeometry g = bandLetterGeometry(love_letter_style);
  EXPECT_EQ(g.g, 10);
  EXPECT_EQ(g.e, 9);
  EXPECT_EQ(g.f, 0);
  const BandRows rows = letterBandRows(98, 40, love_letter_style, 0.0f);
  // With track 0 on 98 rows and a 40-row panel, the top is 38, five rows above the panel line at
  // (98 - 40) / 2 + 14 = 43.
  EXPECT_EQ(rows.top, 43 - 5);
  EXPECT_EQ(rows.bottom - rows.top, 19);
}

TEST(LetterBand, DarkensExactlyTheBandRowsAndLightsItsEdges) {
  // All spaces, so no glyph is drawn and only the band's effect is measured.
  const LetterCard blank{.text = "   ", .duration = 8.0f};
  LetterStyle s = love_letter_style;
  s.sweep_period = 0.0f;
  GuardedCanvas t(60, 98, fill, {0.2f, 0.2f, 0.2f});
  const float track = scrollTrackOffset(98, 40, s, 18.0f);  // band rows 16..34
  drawLetterBand(t.canvas, blank, 40, s, true, true, 3.0f, 18.0f, 0.0f, track);
  // Edge light factor in the expectations: the top row takes the full L and the bottom row takes
  // 0.6 L.
  const float L = 0.33f;
  for (uint32_t y = 0; y < 98; ++y) {
    const Color c = t.at(7, y), g = t.glowAt(7, y);
    if (y < 16 || y > 34) {
      EXPECT_TRUE(sameColor(c, fill)) << y;
      EXPECT_FLOAT_EQ(g.r, 0.2f) << y;
    } else if (y == 16) {
      // Top edge: the colour is darkened to 0.15, then lit multiplicatively by 2.4 L and
      // additively by 0.1 L. The glow is cut to 0.45 with 0.045 added.
      EXPECT_NEAR(c.r, 0.3f * 0.15f * (1 + 2.4f * L) + 0.1f * L, 1e-6f);
      EXPECT_NEAR(g.r, 0.2f * 0.45f + 0.045f, 1e-6f);
    } else if (y == 34) {
      EXPECT_NEAR(c.r, 0.3f * 0.15f * (1 + 2.4f * L * 0.6f) + 0.1f * L * 0.6f, 1e-6f);
    } else {
      // Interior rows are only darkened: colour times 0.15, glow times 0.45, with no edge light.
      EXPECT_NEAR(c.r, 0.3f * 0.15f, 1e-7f) << y;
      EXPECT_NEAR(g.r, 0.2f * 0.45f, 1e-7f) << y;
    }
  }
}

// 'H' has its outer glyph columns lit in every row, so its lit pixels fill the 12 x 9 cell.
TEST(LetterBand, LetterCellIsTwelveByNine) {
  const LetterCard card{.text = "H", .duration = 4.0f};
  GuardedCanvas t(60, 98, fill, Color{});
  drawLetterBand(t.canvas, card, 40, lettersOnly(), true, true, 2.0f, 0.0f, 0.0f, 0.0f);
  // Sentinels, so the first lit pixel sets all four bounds.
  uint32_t x0 = 999, x1 = 0, y0 = 999, y1 = 0;
  for (uint32_t y = 0; y < 98; ++y)
    for (uint32_t x = 0; x < 60; ++x)
      if (t.glowAt(x, y).b > 0.0f) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  EXPECT_EQ(x0, 24u);  // start x = 80 + 0.5 * (-32 - 80)
  EXPECT_EQ(x1, 35u);
  EXPECT_EQ(y0, 43u);  // panel line (98 - 40) / 2 + 14
  EXPECT_EQ(y1, 51u);
}

TEST(LetterBand, LettersEnterAndLeaveOffCanvasAndClipAtTheLeftEdge) {
  const LetterCard card{.text = "H", .duration = 4.0f};
  const float W = 40.0f;
  // Local beats at which the single letter's left edge stands at x.
  const auto localAt = [&](float x) { return (W + 20.0f - x) / (W + 52.0f) * 4.0f; };
  // With W = 40, localAt(-11.9) leaves 0.1 of the 12-wide cell on column 0, and -12.5 leaves none.
  // 39.5 reaches column 39 of the 40-column canvas, and 40.5 does not. At local 0 and 4 the edge
  // is at 60 and -32, fully off the canvas.
  struct Case {
    float local;
    bool drawn;
  } cases[] = {{0.0f, false}, {4.0f, false}, {localAt(-11.9f), true}, {localAt(-12.5f), false},
               {localAt(39.5f), true}, {localAt(40.5f), false}};
  for (const Case& c : cases) {
    GuardedCanvas t(40, 98, fill, Color{});
    drawLetterBand(t.canvas, card, 40, lettersOnly(), true, true, c.local, 0.0f, 0.0f, 0.0f);
    bool changed = false;
    for (uint64_t i = 0; i < t.canvas.pixel_count; ++i)
      changed |= !sameColor(t.canvas.color[i], fill);
    EXPECT_EQ(changed, c.drawn) << c.local;
    EXPECT_TRUE(t.guardsIntact());
  }
}

TEST(LetterBand, HighlightWordsByOccurrence) {
  const LetterCard& neon = love_letter_cards[11];
  ASSERT_EQ(neon.text, "WE COME IN NEON AND GRATITUDE");
  // Positions 11..14 and 20..28 are NEON and GRATITUDE. The N of IN at 9 matches no listed word.
  for (size_t i = 0; i < neon.text.size(); ++i) {
    const HighlightWord* h = letterHighlight(neon, i);
    if (i >= 11 && i <= 14)
      EXPECT_TRUE(h && h->word == "NEON") << i;
    else if (i >= 20 && i <= 28)
      EXPECT_TRUE(h && h->word == "GRATITUDE") << i;
    else
      EXPECT_EQ(h, nullptr) << i;
  }
  // The first listed word wins where two cover a letter; every occurrence counts.
  const HighlightWord words[2] = {{.word = "AB"}, {.word = "A"}};
  // Index 0 matches "A" inside "AAB", so matching is by substring. At indices 1 and 4, "AB" beats
  // "A" because it is listed first.
  const LetterCard card{.text = "AAB AB", .highlights = words, .duration = 1.0f};
  const char* expected[] = {"A", "AB", "AB", nullptr, "AB", "AB"};
  for (size_t i = 0; i < 6; ++i) {
    const HighlightWord* h = letterHighlight(card, i);
    if (expected[i])
      EXPECT_TRUE(h && h->word == expected[i]) << i;
    else
      EXPECT_EQ(h, nullptr) << i;
  }
}

TEST(LetterBand, RimIsDarkenedWithoutGlow) {
  const LetterCard card{.text = "I", .duration = 4.0f};
  GuardedCanvas t(60, 98, fill, Color{});
  drawLetterBand(t.canvas, card, 40, lettersOnly(), true, true, 2.0f, 0.0f, 1.0f, 0.0f);
  // Every glowing pixel must also be darker. Darker pixels without glow form the rim, and both
  // kinds must exist.
  int rim = 0, lit = 0;
  for (uint64_t i = 0; i < t.canvas.pixel_count; ++i) {
    const bool darker = t.canvas.color[i].r < fill.r;
    const bool glows = t.canvas.glow[i].r > 0.0f;
    if (glows) {
      ++lit;
      EXPECT_TRUE(darker);
    } else if (darker) {
      ++rim;
    }
  }
  EXPECT_GT(lit, 0);
  EXPECT_GT(rim, 0);
}

TEST(LetterBand, ClipsAtEveryCanvasEdge) {
  const struct {
    uint32_t w, h;
  } sizes[] = {{177, 98}, {20, 19}, {9, 4}, {1, 1}};
  const LetterCard& card = love_letter_cards[11];
  // Sweeps tracks from -70 to 70 and eleven local times across the card, with both keep flags
  // false, so the fades are active. ASSERT stops at the first out-of-bounds write.
  for (const auto& sz : sizes)
    for (float track = -70.0f; track <= 70.0f; track += 7.0f)
      for (int step = 0; step <= 10; ++step) {
        const float local = card.duration * float(step) / 10.0f;
        GuardedCanvas t(sz.w, sz.h, fill, Color{});
        drawLetterBand(t.canvas, card, 40, love_letter_style, false, false, local, local * 3.1f,
                       0.7f, track);
        ASSERT_TRUE(t.guardsIntact()) << sz.w << "x" << sz.h << " track " << track << " local " << local;
        ASSERT_TRUE(t.planesFinite());
      }
}

}  // namespace
