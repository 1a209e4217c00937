/*
 * Renders the assembler listing at chosen moments of its clock v and reads the pixels back through
 * 5x7 and 8x8 glyph matchers. The tests cover typing with the line number and cursor, the blinking
 * end cursor and the scroll when line ten starts. They also cover assembled data lines, the
 * character panel's colours, the branch bracket, clipping on narrow canvases and the gradient text
 * ramp. Every frame is drawn on black colour and glow planes, so any non-black pixel is something
 * the listing drew. Text rows sit 9 pixels apart from y = 5, with the line number's digits at x =
 * 2 and 8 and the typed source from x = 15.
 */
#include "scenes/middle/asm_listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "assets/asm_reveal_tables.h"
#include "engine/font.h"
#include "tests/support/guarded_canvas.h"

namespace {

constexpr Color black{0.0f, 0.0f, 0.0f};
constexpr Color number_color{0.95f, 0.58f, 0.14f};
constexpr Color typing_cursor{0.92f, 1.0f, 0.94f};
constexpr Color end_cursor{0.58f, 1.0f, 0.66f};
constexpr Color cell_dark{0.0598f, 0.0585f, 0.1248f};
// The listing time at which execution starts; the panel and trace times below are offsets from it.
constexpr float execution_start = 24.89f;

bool isBlack(Color c) { return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f; }

// The 5x7 cell at (x, y) shows ch: every lit bit lit (and of `colour` when given), every other
// pixel of the cell black.
bool showsSmallGlyph(const GuardedCanvas& g, uint8_t ch, int32_t x, int32_t y, const Color* colour = nullptr) {
  // Bit (4 - c) of row r is column c, so the leftmost column is the row's bit 4. With no colour
  // given, any non-black lit pixel passes.
  const SmallGlyph& rows = smallFontGlyph(ch);
  for (int32_t r = 0; r < 7; ++r)
    for (int32_t c = 0; c < 5; ++c) {
      const Color p = g.at(uint32_t(x + c), uint32_t(y + r));
      if ((rows[size_t(r)] >> (4 - c)) & 1u) {
        if (isBlack(p) || (colour && !sameColor(p, *colour))) return false;
      } else if (!isBlack(p)) {
        return false;
      }
    }
  return true;
}

// Glyphs advance 6 pixels: 5 of glyph and one of gap.
bool showsText(const GuardedCanvas& g, std::string_view text, int32_t x, int32_t y) {
  for (size_t j = 0; j < text.size(); ++j)
    if (!showsSmallGlyph(g, uint8_t(text[j]), x + 6 * int32_t(j), y)) return false;
  return true;
}

bool regionBlack(const GuardedCanvas& g, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x)
      if (!isBlack(g.at(x, y))) return false;
  return true;
}

bool regionIs(const GuardedCanvas& g, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, Color c) {
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x)
      if (!sameColor(g.at(x, y), c)) return false;
  return true;
}

struct Listing {
  GuardedCanvas g;
  // Colour and glow both start black, so the listing is the only source of light.
  Listing(uint32_t w, uint32_t h, float v) : g(w, h, black, black) { drawAsmListing(g.canvas, v); }
};

TEST(AsmListing, TypingStartsWithTheNumberAndCursorAlone) {
  Listing l(177, 98, 0.0f);
  EXPECT_TRUE(showsSmallGlyph(l.g, '0', 2, 5, &number_color));
  EXPECT_TRUE(showsSmallGlyph(l.g, '1', 8, 5, &number_color));
  // The cursor fills the whole 5x7 cell at x = 15, where the source text will start.
  EXPECT_TRUE(regionIs(l.g, 15, 20, 5, 12, typing_cursor));
  // Nothing else: clear the number and cursor cells and the canvas is black.
  for (uint32_t y = 0; y < 98; ++y)
    for (uint32_t x = 0; x < 177; ++x)
      if (!(y >= 5 && y < 12 && ((x >= 2 && x < 13) || (x >= 15 && x < 20)))) {
        ASSERT_TRUE(isBlack(l.g.at(x, y))) << x << "," << y;
      }
}

TEST(AsmListing, EndCursorBlinksAfterACompleteLine) {
  Listing on(177, 98, 0.4f);
  EXPECT_TRUE(showsText(on.g, asm_listing[0].source, 15, 5));
  // Sixteen 6-pixel cells after x = 15 place the end cursor at 15 + 96 = 111.
  EXPECT_TRUE(regionIs(on.g, 111, 116, 5, 12, end_cursor));
  Listing off(177, 98, 0.7f);
  EXPECT_TRUE(showsText(off.g, asm_listing[0].source, 15, 5));
  // At 0.7 the whole band from the cursor's column rightwards is black, not just the cursor cell.
  EXPECT_TRUE(regionBlack(off.g, 111, 177, 0, 98));
}

TEST(AsmListing, ViewFirstScrollsWhenLineTenStarts) {
  Listing before(177, 98, 9.99f);
  EXPECT_TRUE(showsSmallGlyph(before.g, '1', 8, 5, &number_color));
  EXPECT_TRUE(showsSmallGlyph(before.g, '0', 8, 86, &number_color));  // line 10 at the bottom
  Listing after(177, 98, 10.0f);
  EXPECT_TRUE(showsSmallGlyph(after.g, '2', 8, 5, &number_color));
  EXPECT_TRUE(showsSmallGlyph(after.g, '1', 2, 86, &number_color));  // line 11 at the bottom
}

TEST(AsmListing, AssembledDataLinesSpellTheirWords) {
  // The scan has passed line 17; the view follows it, lines 9 to 18 visible.
  Listing l(177, 98, 23.69f);
  EXPECT_TRUE(showsText(l.g, "HELLO", 130, 59));
  EXPECT_TRUE(showsText(l.g, "SPACE", 94, 68));
  EXPECT_TRUE(showsText(l.g, "WORLD", 130, 77));
  EXPECT_TRUE(showsText(l.g, "C01E", 1, 86));
  EXPECT_TRUE(regionBlack(l.g, 46, 177, 86, 93));  // row 18's bytes end at 36, its source is gone
}

TEST(AsmListing, AssembledCommentFadesAndStaysGone) {
  // On a canvas wide enough for row 1's comment (from x = 178 once assembled).
  for (float v : {21.0f, 21.15f, 21.3f}) {
    Listing l(200, 98, v);
    // The '*' at x = 94 on row 14 stays through all three times; only the comment from x = 178
    // must be black.
    EXPECT_TRUE(showsSmallGlyph(l.g, '*', 94, 14)) << v;
    EXPECT_TRUE(regionBlack(l.g, 178, 200, 14, 21)) << v;
  }
  // The comment of a line that starts with ';' stays.
  Listing l(200, 98, 21.0f);
  // The first line's source, which begins with ';', is still shown at x = 94 on row 5.
  EXPECT_TRUE(showsText(l.g, asm_listing[0].source, 94, 5));
}

// A lit pixel of the panel cell's character.
Color cellPixel(const GuardedCanvas& g, uint32_t cell) {
  const GlyphLookup idx = glyphIndex(uint8_t(screen_text[cell]));
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t c = 0; c < 8; ++c)
      if ((font_8x8.glyph_rows.words[idx.index * 8 + r] >> (7 - c)) & 1u) return g.at(8 * cell + c, 5 + r);
  return {};
}

TEST(AsmListing, PanelCellsTakeTheirCharacterThenTheirColour) {
  Listing dark(177, 98, execution_start + 1.3f);
  EXPECT_TRUE(sameColor(cellPixel(dark.g, 0), cell_dark));
  // Cells 1 to 10 span x = 8 to 88.
  EXPECT_TRUE(regionBlack(dark.g, 8, 88, 5, 13));  // the other cells are not written yet

  Listing flash(177, 98, execution_start + 2.04f);
  const Color f = cellPixel(flash.g, 0);
  // The flash drives red and green close to full.
  EXPECT_GT(f.r, 0.9f);
  EXPECT_GT(f.g, 0.9f);

  Listing blue(177, 98, execution_start + 2.5f);
  const Color b = cellPixel(blue.g, 0);
  EXPECT_NEAR(b.r, 0.46f, 2e-3f);
  EXPECT_NEAR(b.g, 0.45f, 2e-3f);
  EXPECT_NEAR(b.b, 0.96f, 2e-3f);

  // Cell 10 (x = 80 to 88) is written by trace step 73; 2 ms either side of that step's start
  // separates empty from dark.
  Listing before_d(177, 98, execution_start + trace_starts[73] - 0.002f);
  EXPECT_TRUE(regionBlack(before_d.g, 80, 88, 5, 13));
  Listing with_d(177, 98, execution_start + trace_starts[73] + 0.002f);
  EXPECT_TRUE(sameColor(cellPixel(with_d.g, 10), cell_dark));
}

TEST(AsmListing, BracketOnlyWhileTheBranchIsCurrent) {
  // The view rests on line 4: lines 5 to 11 span rows 14 to 68.
  for (uint32_t k = 0; k + 1 < trace_step_count; ++k) {
    // Sampling a fifth of the way into each step keeps clear of both step boundaries.
    const float tc = trace_starts[k] + 0.2f * (trace_starts[k + 1] - trace_starts[k]);
    Listing l(177, 98, execution_start + tc);
    const bool lit = !isBlack(l.g.at(81, 40));
    EXPECT_EQ(lit, trace_steps[k].line == 11) << "step " << k;
    if (lit) {
      EXPECT_FALSE(isBlack(l.g.at(84, 14))) << k;   // the top arm
      // Two rows under the top arm and two rows below the span stay black.
      EXPECT_TRUE(isBlack(l.g.at(84, 16))) << k;
      EXPECT_TRUE(isBlack(l.g.at(81, 70))) << k;
    }
  }
}

TEST(AsmListing, NarrowCanvasesClipTheBracketAndPanel) {
  const float branch = trace_starts[7] + 0.01f;  // step 7 runs line 11
  ASSERT_EQ(trace_steps[7].line, 11);
  // At 80 wide the bracket column falls off the canvas, so only the guards are checked.
  Listing no_room(80, 98, execution_start + branch);
  EXPECT_TRUE(no_room.g.guardsIntact());
  Listing one_column(81, 98, execution_start + branch);
  EXPECT_FALSE(isBlack(one_column.g.at(80, 40)));
  EXPECT_TRUE(one_column.g.guardsIntact());

  // At 87 wide, cell 10 keeps seven of its eight columns, and its visible lit pixels still take
  // the blue that cell 0 shows at +2.5.
  Listing clipped(87, 98, execution_start + 12.0f);
  EXPECT_TRUE(clipped.g.guardsIntact());
  const Color d = cellPixel(clipped.g, 10);
  EXPECT_NEAR(d.b, 0.96f, 2e-3f);
}

TEST(AsmListing, NothingWrittenOutsideAnyCanvas) {
  const uint32_t sizes[][2] = {{1, 1}, {11, 5}, {13, 9}, {177, 98}, {200, 98}, {400, 300}};
  for (const auto& s : sizes) {
    GuardedCanvas g(s[0], s[1]);
    // About 117 frames per size, from before the listing starts to well past execution, all drawn
    // on one canvas.
    for (float v = -1.0f; v < 42.0f; v += 0.37f) {
      drawAsmListing(g.canvas, v);
      ASSERT_TRUE(g.guardsIntact()) << s[0] << "x" << s[1] << " v " << v;
      ASSERT_TRUE(g.planesFinite()) << s[0] << "x" << s[1] << " v " << v;
    }
  }
}

TEST(GradientText, RowsRunThroughTheChromeRamp) {
  GuardedCanvas g(6, 7, black, black);
  // Each of the 7 rows takes one colour from a ramp that is symmetric about row 3, which is white.
  drawGradientText(g.canvas, "#", 0, 0);  // '#' lights every row
  const Color expected[7] = {{0.374f, 0.637f, 0.8f},   {0.421f, 0.781f, 0.841f}, {0.478f, 0.838f, 0.898f},
                             {1.0f, 1.0f, 1.0f},       {0.478f, 0.838f, 0.898f}, {0.421f, 0.781f, 0.841f},
                             {0.374f, 0.637f, 0.8f}};
  const SmallGlyph& rows = smallFontGlyph('#');
  for (uint32_t r = 0; r < 7; ++r) {
    ASSERT_NE(rows[r], 0) << r;
    for (uint32_t c = 0; c < 5; ++c) {
      if (!((rows[r] >> (4 - c)) & 1u)) continue;
      const Color p = g.at(c, r);
      EXPECT_NEAR(p.r, expected[r].r, 1e-3f) << r;
      EXPECT_NEAR(p.g, expected[r].g, 1e-3f) << r;
      EXPECT_NEAR(p.b, expected[r].b, 1e-3f) << r;
      // The glow gets 0.18 of the pixel's green.
      EXPECT_NEAR(g.glowAt(c, r).g, 0.18f * p.g, 1e-6f);
    }
  }
}

}  // namespace
