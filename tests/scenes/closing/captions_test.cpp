/*
 * Checks the caption helpers and cards: the gradient lookup at, between and beyond its stops; the
 * letter swap in card 4 at beat 87; the cursor blink of card 2; and that every card, drawn at many
 * sizes and beats, writes only inside the canvas with finite values. band and glyphBits count lit
 * letter pixels on a black canvas and compare them with the font's set bits for a glyph.
 */
#include "scenes/closing/captions.h"

#include <gtest/gtest.h>

#include <bit>

#include "tests/support/guarded_canvas.h"

namespace {

// Compares each channel within 1e-6 and tags any failure with the case label.
void expectColor(Color got, Color want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 1e-6f) << what;
  EXPECT_NEAR(got.g, want.g, 1e-6f) << what;
  EXPECT_NEAR(got.b, want.b, 1e-6f) << what;
}

TEST(Captions, GradientLookup) {
  const struct {
    float v;
    Color want;
    const char* what;
  } cases[] = {
      {-0.11f, {0.06f, 0.03f, 0.24f}, "below 0: the first segment extended"},
      {0.0f, {0.18f, 0.15f, 0.42f}, "first stop"},
      {0.055f, {0.24f, 0.21f, 0.51f}, "inside the first segment"},
      {0.5f, {1.0f, 1.0f, 1.0f}, "the white pair"},
      {0.505f, {1.0f, 0.81f, 0.925f}, "just past the white pair"},
      {1.0f, {0.25f, 0.13f, 0.38f}, "last stop"},
      {1.3f, {0.25f, 0.13f, 0.38f}, "above 1: the last colour"},
  };
  for (const auto& c : cases) expectColor(gradientColor(gradient_ice_rose, c.v), c.want, c.what);

  // Both stops sit at 0.3, yet a value of 0.1, below both, returns the upper stop's colour rather
  // than extrapolating along a zero-length segment.
  const GradientStop pair[] = {{0.3f, 0, 0, 0}, {0.3f, 1, 0.5f, 0.25f}};
  expectColor(gradientColor(pair, 0.1f), {1, 0.5f, 0.25f}, "a zero-length segment gives its upper stop");
  // A lone stop returns its own colour for any value, here -3.
  const GradientStop one[] = {{0.7f, 0.2f, 0.4f, 0.6f}};
  expectColor(gradientColor(one, -3.0f), {0.2f, 0.4f, 0.6f}, "one stop");
}

// Lit pixels (on black) in columns [x0, x1), and whether all of them are grey.
struct Band {
  int lit = 0;
  bool grey = true;
};
Band band(const GuardedCanvas& g, uint32_t x0, uint32_t x1) {
  Band out;
  for (uint32_t y = 0; y < g.canvas.height; ++y)
    for (uint32_t x = x0; x < x1; ++x) {
      const Color c = g.at(x, y);
      // Only red decides whether a pixel is lit, so a pixel lit in green or blue alone is not
      // counted.
      if (c.r <= 0.05f) continue;
      ++out.lit;
      out.grey = out.grey && c.r == c.g && c.g == c.b;
    }
  return out;
}

// Counts the set bits over the glyph's eight rows, read at index * 8 + row. This is the number of
// pixels the letter lights at scale 1.
int glyphBits(uint8_t ch) {
  const GlyphLookup g = glyphIndex(ch);
  int n = 0;
  for (uint32_t r = 0; r < 8; ++r) n += std::popcount(unsigned(font_8x8.glyph_rows.words[g.index * 8 + r]));
  return n;
}

TEST(Captions, ComeTurnsIntoCodeAtBeat87) {
  const CaptionCard& card = caption_cards[4];
  ASSERT_EQ(card.text, "COME WITH US");
  // 177 wide: x0 = 88 - 95/2 = 41; the swapped letter sits in columns 57..64.
  for (float b : {86.0f, 86.99f, 87.0f, 88.5f}) {
    GuardedCanvas g(177, 98, {}, {});
    drawCaptionCard(g.canvas, card, b);
    const Band swapped = band(g, 57, 65), first = band(g, 41, 49);
    // At 86.99 the eight columns still hold the pink M. From 87.0 they hold a white D, while the
    // leading C stays coloured throughout.
    const bool code = b >= 87.0f;
    EXPECT_EQ(swapped.lit, glyphBits(code ? 'D' : 'M')) << b;
    EXPECT_EQ(swapped.grey, code) << b;  // the D is white, the M pink
    EXPECT_EQ(first.lit, glyphBits('C')) << b;
    EXPECT_FALSE(first.grey) << b;
  }
}

// The blink is lit at 52.3, 52.5, 55.2 and 57.4, and dark at 52.0, 52.6, 55.9, 57.7 and 58. The
// pixel probe confirms that the drawn cursor agrees with captionCursorShown.
TEST(Captions, CursorBlinksFromBeat52To58) {
  const CaptionCard& card = caption_cards[2];
  ASSERT_TRUE(card.has_cursor);
  const struct {
    float b;
    bool shown;
  } cases[] = {{51.5f, false}, {52.0f, false}, {52.3f, true},  {52.5f, true}, {52.6f, false},
               {55.2f, true},  {55.9f, false}, {57.4f, true},  {57.7f, false}, {58.0f, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(captionCursorShown(card, c.b), c.shown) << c.b;
    // The block sits right after the 14 letters: x0 = 88 - 111/2 = 33, cursor column 33 + 112.
    GuardedCanvas g(177, 98, {}, {});
    drawCaptionCard(g.canvas, card, c.b);
    // The card rises 3 pixels over beats 51 to 58, starting from 0.56 of the height. At beat 52.3:
    // 54.88 - 0.557 = 54.32, truncated to 54, and the probe row is 3 below that.
    const int32_t y0 = int32_t(0.56f * 98.0f - (c.b - 51.0f) / 7.0f * 3.0f);
    EXPECT_EQ(sameColor(g.at(145, uint32_t(y0) + 3), card.cursor_color), c.shown) << c.b;
  }
}

TEST(Captions, WriteOnlyInsideTheCanvas) {
  // Sizes run from 1x1 and 7x5, far smaller than any card, up to 178x141. All cards draw onto one
  // canvas at each beat before the checks.
  for (auto [w, h] : {std::pair{1u, 1u}, std::pair{7u, 5u}, std::pair{177u, 98u}, std::pair{178u, 141u}}) {
    for (float b : {47.0f, 49.5f, 52.3f, 55.0f, 57.5f, 83.0f, 86.0f, 87.0f, 89.9f}) {
      GuardedCanvas g(w, h);
      for (const CaptionCard& card : caption_cards) drawCaptionCard(g.canvas, card, b);
      EXPECT_TRUE(g.guardsIntact()) << w << "x" << h << " " << b;
      EXPECT_TRUE(g.planesFinite()) << w << "x" << h << " " << b;
    }
  }
}

}  // namespace
