/*
 * Tests the engine's bitmap fonts: the character-to-index mapping, the built-in small and fat
 * glyph tables, the Font records and the RGBA atlas, and the glyph and styled-text drawers. Most
 * tests draw into a ProbeCanvas, read the lit pixels back as row words (drawnRows) or as '#'/'.'
 * pictures, and compare them with table rows or with a reference drawing. Clipping is checked by
 * matching a small canvas against a window of the same glyph drawn whole on a large canvas.
 * guardsIntact then confirms that no write left the colour planes or touched the mask.
 */
#include "engine/font.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A Canvas over planes with guard cells on both sides, so a write outside the picture shows.
struct ProbeCanvas {
  // Number of sentinel cells before and after each colour plane. The canvas pointers start after
  // the front guard, so an out-of-range index up to 512 cells either way lands in a sentinel cell
  // rather than outside the vector.
  static constexpr size_t guard = 512;
  // A negative red value that none of the colours drawn here produce, so any change to a guard
  // cell is detectable.
  static constexpr float sentinel = -7.0f;
  std::vector<Color> color, glow;
  // The mask has no guard and is expected to stay all zero. guardsIntact counts any non-zero mask
  // byte as a stray write, so drawers must leave the mask alone.
  std::vector<uint8_t> mask;
  Canvas canvas;

  ProbeCanvas(uint32_t w, uint32_t h)
      : color(size_t(w) * h + 2 * guard, Color{}),
        glow(size_t(w) * h + 2 * guard, Color{}),
        mask(size_t(w) * h, 0) {
    // Fills the first and last guard cells of both planes in one pass. The interior keeps Color{},
    // which is what an empty picture reads as.
    for (size_t i = 0; i < guard; ++i) {
      color[i] = glow[i] = color[color.size() - 1 - i] = glow[glow.size() - 1 - i] =
          Color{sentinel, sentinel, sentinel};
    }
    canvas.width = w;
    canvas.height = h;
    canvas.pixel_count = uint64_t(w) * h;
    // Offsetting by guard puts pixel (0,0) right after the front guard, and the last pixel right
    // before the back guard.
    canvas.color = color.data() + guard;
    canvas.glow = glow.data() + guard;
    canvas.mask = mask.data();
  }
  // Checks only the red channel of each guard cell, which is enough because every write here sets
  // all three channels together.
  bool guardsIntact() const {
    for (size_t i = 0; i < guard; ++i)
      for (const std::vector<Color>* v : {&color, &glow})
        if ((*v)[i].r != sentinel || (*v)[v->size() - 1 - i].r != sentinel) return false;
    for (uint8_t m : mask)
      if (m != 0) return false;
    return true;
  }
  // Row-major lookup with no bounds check. Callers must pass x < width and y < height.
  Color at(uint32_t x, uint32_t y) const { return canvas.color[size_t(y) * canvas.width + x]; }
  Color glowAt(uint32_t x, uint32_t y) const {
    return canvas.glow[size_t(y) * canvas.width + x];
  }
  // A pixel counts as lit only if its red is non-zero. A pixel painted with a zero-red colour,
  // such as the green B used in the styled-text tests, reads as unlit.
  bool lit(uint32_t x, uint32_t y) const { return at(x, y).r != 0.0f; }
  // Rows of '#' (colour set) and '.'.
  std::vector<std::string> picture() const {
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < canvas.height; ++y) {
      std::string row;
      // Builds one string per canvas row, left to right.
      for (uint32_t x = 0; x < canvas.width; ++x) row += lit(x, y) ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
};

// Exact float comparison works here because the expected values are either copied colours or sums
// of binary fractions. For example, 0.5 + 0.125 is exactly 0.625.
bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Components are powers of two, so adding them to glow values gives exact results that same() can
// compare.
constexpr Color ink{1.0f, 0.5f, 0.25f};
constexpr Color shine{0.125f, 0.25f, 0.5f};

// A glyph's rows as hex bytes, read back from the picture a drawer made at scale 1.
std::vector<uint32_t> drawnRows(const std::function<void(Canvas&)>& draw, uint32_t w, uint32_t h) {
  ProbeCanvas p(w, h);
  draw(p.canvas);
  std::vector<uint32_t> rows;
  for (uint32_t y = 0; y < h; ++y) {
    uint32_t word = 0;
    // Packs each row most significant bit first, so the leftmost pixel becomes the top bit. For w
    // = 5, the row ".###." becomes 0b01110 = 0x0e, which is the first row of 'A'.
    for (uint32_t x = 0; x < w; ++x) word = (word << 1) | (p.lit(x, y) ? 1u : 0u);
    rows.push_back(word);
  }
  return rows;
}

// Reads glyph_height consecutive words starting at index * glyph_height. This is only meaningful
// for characters glyphIndex reports as found.
std::vector<uint32_t> fontRows(const Font& f, uint8_t ch) {
  const GlyphLookup g = glyphIndex(ch);
  std::vector<uint32_t> rows;
  for (uint32_t r = 0; r < f.glyph_height; ++r)
    rows.push_back(f.glyph_rows.words[g.index * f.glyph_height + r]);
  return rows;
}

// Thirteen marks, expected at indices 36 to 48 in this order.
const std::string marks = ".,!?':;-+/()\"";
// 26 + 10 + 13 = 49 characters. The record sizes below are multiples of 49, for example 49 * 8 =
// 392 words for font_8x8.
const std::string all_known = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789" + marks;

}  // namespace

// Letters of both cases share indices 0 to 25, digits take 26 to 35, and the marks follow from 36.
TEST(GlyphIndex, MapsLettersDigitsAndMarksInOrder) {
  for (int c = 0; c < 26; ++c) {
    EXPECT_EQ(glyphIndex(uint8_t('A' + c)).index, uint64_t(c));
    EXPECT_EQ(glyphIndex(uint8_t('a' + c)).index, uint64_t(c));
  }
  for (int d = 0; d < 10; ++d) EXPECT_EQ(glyphIndex(uint8_t('0' + d)).index, uint64_t(26 + d));
  for (size_t i = 0; i < marks.size(); ++i) {
    const GlyphLookup g = glyphIndex(uint8_t(marks[i]));
    EXPECT_TRUE(g.found) << marks[i];
    EXPECT_EQ(g.index, 36 + i) << marks[i];
  }
  int found = 0;
  for (int ch = 0; ch < 256; ++ch) found += glyphIndex(uint8_t(ch)).found;
  // 52 letters + 10 digits + 13 marks = 75 of the 256 byte values are found.
  EXPECT_EQ(found, 26 * 2 + 10 + 13);  // space, '=', NUL and the rest are not found
  EXPECT_FALSE(glyphIndex(' ').found);
  EXPECT_FALSE(glyphIndex('=').found);
  EXPECT_FALSE(glyphIndex(0).found);
}

// Each case fixes both the table rows and the pixels the drawer produces from them at scale 1.
TEST(SmallFont, ExampleGlyphsExactly) {
  struct Case {
    uint8_t ch;
    SmallGlyph rows;
  } cases[] = {
      {'A', {0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}},
      {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}},
      {'?', {0x0e, 0x11, 0x01, 0x06, 0x04, 0x00, 0x04}},
      {'@', {0x0e, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0e}},
  };
  for (const Case& c : cases) {
    // SmallGlyph compares as a whole row array, so every row must match.
    EXPECT_EQ(smallFontGlyph(c.ch), c.rows) << c.ch;
    // And the drawer puts bit 4 at the left.
    std::vector<uint32_t> drawn = drawnRows(
        [&](Canvas& cv) { drawSmallGlyph(cv, c.ch, 0, 0, 1, ink, shine); }, 5, 7);
    EXPECT_EQ(drawn, std::vector<uint32_t>(c.rows.begin(), c.rows.end())) << c.ch;
  }
}

TEST(SmallFont, CoverageAndCaseFolding) {
  // Lowercase letters are left out because they are checked separately as folding to their
  // capitals.
  const std::string covered = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$'*+,-.:;=>?@";
  const SmallGlyph blank{};
  for (int ch = 0; ch < 256; ++ch) {
    // NUL is excluded explicitly, since find(char(0)) on this string finds nothing anyway.
    const bool has = ch != 0 && covered.find(char(ch)) != std::string::npos;
    const bool lower = ch >= 'a' && ch <= 'z';
    if (lower)
      EXPECT_EQ(smallFontGlyph(uint8_t(ch)), smallFontGlyph(uint8_t(ch - 32))) << ch;
    else if (has)
      EXPECT_NE(smallFontGlyph(uint8_t(ch)), blank) << char(ch);
    else
      EXPECT_EQ(smallFontGlyph(uint8_t(ch)), blank) << ch;
    // Small glyphs are 5 wide, so no row may use bits 5 to 7 (mask 0xe0).
    for (uint8_t row : smallFontGlyph(uint8_t(ch))) EXPECT_EQ(row & 0xe0, 0) << ch;
  }
  // Every drawn glyph differs from every other.
  for (size_t i = 0; i < covered.size(); ++i)
    for (size_t j = i + 1; j < covered.size(); ++j)
      EXPECT_NE(smallFontGlyph(covered[i]), smallFontGlyph(covered[j])) << covered[i] << covered[j];
}

TEST(FatFont, ExampleGlyphsExactly) {
  struct Case {
    uint8_t ch;
    FatGlyph rows;
  } cases[] = {
      {'!', {0x18, 0x18, 0x18, 0x18, 0x18, 0x00, 0x00, 0x18}},
      {'?', {0x3c, 0x66, 0x06, 0x0c, 0x18, 0x00, 0x00, 0x18}},
      {'@', {0x3c, 0x66, 0x6e, 0x6e, 0x60, 0x62, 0x3c, 0x00}},
      {'-', {0x00, 0x00, 0x00, 0x7e, 0x7e, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    // fatFontGlyph returns a pointer, and the tests expect null for uncovered characters. The
    // assert stops the dereference on the next line.
    ASSERT_NE(fatFontGlyph(c.ch), nullptr) << c.ch;
    EXPECT_EQ(*fatFontGlyph(c.ch), c.rows) << c.ch;
    std::vector<uint32_t> drawn =
        drawnRows([&](Canvas& cv) { drawFatGlyph(cv, c.ch, 0, 0, 1, ink, shine); }, 8, 8);
    EXPECT_EQ(drawn, std::vector<uint32_t>(c.rows.begin(), c.rows.end())) << c.ch;
  }
}

TEST(FatFont, CoverageAndCaseFolding) {
  const std::string covered = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$',-.:;?@";
  for (int ch = 0; ch < 256; ++ch) {
    const bool lower = ch >= 'a' && ch <= 'z';
    const bool has = ch != 0 && covered.find(char(ch)) != std::string::npos;
    if (lower) {
      // Lowercase must return a non-null glyph whose rows equal the capital's.
      ASSERT_NE(fatFontGlyph(uint8_t(ch)), nullptr);
      EXPECT_EQ(*fatFontGlyph(uint8_t(ch)), *fatFontGlyph(uint8_t(ch - 32)));
    } else if (has) {
      ASSERT_NE(fatFontGlyph(uint8_t(ch)), nullptr) << char(ch);
      EXPECT_NE(*fatFontGlyph(uint8_t(ch)), FatGlyph{}) << char(ch);
    } else {
      EXPECT_EQ(fatFontGlyph(uint8_t(ch)), nullptr) << ch;
    }
  }
  // Space and '%' have no fat glyph, and drawing them must leave the canvas equal to a fresh one.
  ProbeCanvas p(8, 8);
  drawFatGlyph(p.canvas, ' ', 0, 0, 1, ink, shine);
  drawFatGlyph(p.canvas, '%', 0, 0, 1, ink, shine);
  EXPECT_EQ(p.picture(), ProbeCanvas(8, 8).picture());
}

// Drawing 'a' must reproduce the stored rows of 'A', so lookup folds case and the leftmost column
// maps to the top bit of the row.
TEST(FontRecords, Font8x8FirstGlyphExactly) {
  EXPECT_EQ(fontRows(font_8x8, 'A'),
            (std::vector<uint32_t>{0x18, 0x3c, 0x66, 0x7e, 0x66, 0x66, 0x66, 0x00}));
  EXPECT_EQ(drawnRows([](Canvas& cv) { drawFontGlyph(font_8x8, cv, 'a', 0, 0, 1, ink, shine); },
                      8, 8),
            (std::vector<uint32_t>{0x18, 0x3c, 0x66, 0x7e, 0x66, 0x66, 0x66, 0x00}));
}

// Geometry of each record and where its glyphs may hold bits.
TEST(FontRecords, SizesAndLayoutsAsDescribed) {
  // Expected geometry and bit layout for one bit font record.
  struct Case {
    const char* name;
    const Font* font;
    uint32_t w, h;
    uint64_t advance, rows_len;
    uint16_t allowed_bits;   // bits any row may use
    uint32_t first, last;    // rows letters use
    uint32_t descent_row;    // row only the comma and semicolon reach (or h: none)
  } cases[] = {
      {"font_8x8", &font_8x8, 8, 8, 8, 392, 0x7f, 0, 6, 7},
      {"font_8x11", &font_8x11, 8, 11, 8, 539, 0xfe, 1, 8, 9},
      {"font_tiny", &font_tiny, 8, 7, 5, 343, 0x78, 1, 5, 6},
      {"font_6x5", &font_6x5, 6, 5, 7, 245, 0x3f, 0, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.font->glyph_width, c.w);
    EXPECT_EQ(c.font->glyph_height, c.h);
    EXPECT_EQ(c.font->advance, c.advance);
    EXPECT_EQ(c.font->glyph_rows_len, c.rows_len);
    EXPECT_EQ(c.font->glyph_index, &glyphIndex);
    // Every known character must stay within the allowed columns and rows, and must set at least
    // one bit.
    for (char ch : all_known) {
      const std::vector<uint32_t> rows = fontRows(*c.font, uint8_t(ch));
      uint32_t any = 0;
      for (uint32_t r = 0; r < c.h; ++r) {
        any |= rows[r];
        // For font_tiny, allowed_bits 0x78 means only bits 6 to 3 may be set in any row.
        EXPECT_EQ(rows[r] & ~uint32_t(c.allowed_bits), 0u) << ch << " row " << r;
        const bool descends = ch == ',' || ch == ';';
        // Rows outside first..last must be empty, except the descent row, which only the comma and
        // the semicolon may use.
        const bool allowed = (r >= c.first && r <= c.last) || (r == c.descent_row && descends);
        if (!allowed) {
          EXPECT_EQ(rows[r], 0u) << ch << " row " << r;
        }
      }
      EXPECT_NE(any, 0u) << ch;
    }
    // Guarded so that a record with no descent row (descent_row == h) would skip the check and
    // avoid indexing past the rows.
    if (c.descent_row < c.h) {
      EXPECT_NE(fontRows(*c.font, ',')[c.descent_row], 0u);
      EXPECT_NE(fontRows(*c.font, ';')[c.descent_row], 0u);
    }
    // No two glyphs alike.
    for (size_t i = 0; i < all_known.size(); ++i)
      for (size_t j = i + 1; j < all_known.size(); ++j)
        EXPECT_NE(fontRows(*c.font, all_known[i]), fontRows(*c.font, all_known[j]))
            << all_known[i] << all_known[j];
  }
}

// Checks the atlas as RGBA bytes: 4 per pixel, 144 pixels per 12 x 12 tile.
TEST(FontRecords, AtlasTilesAreGreyWithHardAlpha) {
  const Font& a = glyph_atlas_12x12;
  EXPECT_EQ(a.glyph_width, 12u);
  EXPECT_EQ(a.glyph_height, 12u);
  EXPECT_EQ(a.advance, 12u);
  // 28224 bytes is 49 tiles * 144 pixels * 4 bytes. The later indexing relies on this, so it is an
  // assert.
  ASSERT_EQ(a.glyph_rows_len, 28224u);
  EXPECT_EQ(a.glyph_index, &glyphIndex);
  for (uint64_t g = 0; g < font_glyph_count; ++g) {
    int opaque = 0;
    for (uint64_t px = 0; px < 144; ++px) {
      // Pixel px of tile g starts at byte (g * 144 + px) * 4, and p[3] is its alpha.
      const uint8_t* p = a.glyph_rows.bytes + (g * 144 + px) * 4;
      EXPECT_TRUE(p[3] == 0 || p[3] == 255);
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
      if (p[3] == 255) ++opaque;
      else EXPECT_EQ(p[0], 0);
    }
    EXPECT_GT(opaque, 0) << g;
  }
  // The tile of a letter shows that letter: 'I' is three wide at the top, one in the middle.
  auto alpha = [&](uint64_t g, int r, int c) {
    // Alpha byte of row r, column c in tile g. For 'I' (index 8), row 0, column 2 is byte ((8 * 12
    // + 0) * 12 + 2) * 4 + 3 = 4619.
    return a.glyph_rows.bytes[((g * 12 + r) * 12 + c) * 4 + 3] != 0;
  };
  const uint64_t i = glyphIndex('I').index;
  EXPECT_TRUE(alpha(i, 0, 2) && alpha(i, 0, 7) && !alpha(i, 0, 8));
  EXPECT_TRUE(!alpha(i, 4, 3) && alpha(i, 4, 4) && alpha(i, 4, 5) && !alpha(i, 4, 7));
  ProbeCanvas p(16, 16);
  drawFontGlyph(a, p.canvas, 'A', 0, 0, 1, ink, shine);  // not a bit font: draws nothing
  EXPECT_EQ(p.picture(), ProbeCanvas(16, 16).picture());
}

// Each case draws onto a fresh 20 x 20 canvas that must stay blank with its guards untouched. This
// covers unknown characters, zero or negative scale, and a zero-width font.
TEST(FontDrawers, UnknownCharactersAndBadScalesDrawNothing) {
  const std::vector<std::string> empty = ProbeCanvas(20, 20).picture();
  struct Case {
    const char* what;
    std::function<void(Canvas&)> draw;
  } cases[] = {
      {"space", [](Canvas& c) { drawFontGlyph(font_8x8, c, ' ', 2, 2, 1, ink, shine); }},
      {"equals", [](Canvas& c) { drawFontGlyph(font_8x11, c, '=', 2, 2, 1, ink, shine); }},
      {"percent small", [](Canvas& c) { drawSmallGlyph(c, '%', 2, 2, 1, ink, shine); }},
      {"scale 0", [](Canvas& c) { drawSmallGlyph(c, 'A', 2, 2, 0, ink, shine); }},
      {"scale -1 fat", [](Canvas& c) { drawFatGlyph(c, 'A', 2, 2, -1, ink, shine); }},
      {"scale 0 font", [](Canvas& c) { drawFontGlyph(font_6x5, c, 'A', 2, 2, 0, ink, shine); }},
      {"scale 0 text",
       [](Canvas& c) { drawStyledText(font_6x5, c, "AB", 2, 2, 0, 0, ink, shine, ink, shine); }},
      {"no columns", [](Canvas& c) {
         // A copy of font_8x8 with zero columns, so the drawer has no bits to place.
         Font f = font_8x8;
         f.glyph_width = 0;
         drawFontGlyph(f, c, 'A', 2, 2, 1, ink, shine);
       }},
  };
  for (const Case& c : cases) {
    ProbeCanvas p(20, 20);
    c.draw(p.canvas);
    EXPECT_EQ(p.picture(), empty) << c.what;
    EXPECT_TRUE(p.guardsIntact()) << c.what;
  }
  // Lower case draws the capital.
  EXPECT_EQ(drawnRows([](Canvas& c) { drawSmallGlyph(c, 'a', 0, 0, 1, ink, shine); }, 5, 7),
            drawnRows([](Canvas& c) { drawSmallGlyph(c, 'A', 0, 0, 1, ink, shine); }, 5, 7));
}

// Pre-fills the colour and glow planes so the test can tell overwriting from adding.
TEST(FontDrawers, BlockSetsColourAndAddsGlow) {
  ProbeCanvas p(8, 8);
  for (size_t i = 0; i < 64; ++i) {
    p.canvas.color[i] = {0.3f, 0.3f, 0.3f};
    p.canvas.glow[i] = {0.5f, 0.5f, 0.5f};
  }
  drawFatGlyph(p.canvas, '!', 0, 0, 1, ink, shine);
  EXPECT_TRUE(same(p.at(3, 0), ink));
  // Glow is added: 0.5 + shine (0.125, 0.25, 0.5) gives (0.625, 0.75, 1.0). Colour is replaced by
  // ink. Column 3 is in the '!' stem, whose rows are 0x18 (columns 3 and 4).
  EXPECT_TRUE(same(p.glowAt(3, 0), Color{0.625f, 0.75f, 1.0f}));
  EXPECT_TRUE(same(p.at(0, 0), Color{0.3f, 0.3f, 0.3f}));
  EXPECT_TRUE(same(p.glowAt(0, 0), Color{0.5f, 0.5f, 0.5f}));
  // At scale 3 each bit is a 3 x 3 block: the '!' stem spans columns 9..14.
  ProbeCanvas q(24, 24);
  drawFatGlyph(q.canvas, '!', 0, 0, 3, ink, shine);
  // Columns 3 and 4 of the glyph scale to pixels 9 to 14.
  for (uint32_t x = 0; x < 24; ++x) EXPECT_EQ(q.lit(x, 0), x >= 9 && x < 15) << x;
  // Glyph rows 0 to 4 cover pixels 0 to 14, rows 5 and 6 are blank (15 to 20), and row 7 covers 21
  // to 23.
  for (uint32_t y = 0; y < 24; ++y) EXPECT_EQ(q.lit(9, y), y < 15 || y >= 21) << y;
}

// The worked example: at x = -3 and scale 2, column 0 falls off, column 1 keeps one pixel.
TEST(FontDrawers, LeftEdgeCutsNeverShifts) {
  ProbeCanvas p(16, 10);
  // Glyph column c covers pixels -3 + 2c and -2 + 2c. Column 1 covers pixels -1 and 0, so only
  // pixel 0 shows. Column 6 covers pixels 9 and 10. Glyph row 3 lands on pixel rows 6 and 7.
  drawFatGlyph(p.canvas, '-', -3, 0, 2, ink, shine);  // columns 1..6 lit in rows 3 and 4
  for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(p.lit(x, 6), x <= 10) << x;
  // Glyph row 2 is empty, so pixel row 5 must stay unlit.
  for (uint32_t x = 0; x < 16; ++x) EXPECT_FALSE(p.lit(x, 5)) << x;
  EXPECT_TRUE(p.guardsIntact());
}

// Every drawer at positions around and beyond each edge of a small canvas: what shows is exactly
// the matching window of the same glyph drawn whole at the origin of a large canvas, and nothing
// lands outside.
TEST(FontDrawers, ClipAtEveryEdge) {
  constexpr uint32_t w = 11, h = 9;
  constexpr uint32_t rw = 64, rh = 40;  // holds every glyph below whole
  struct Drawer {
    const char* name;
    std::function<void(Canvas&, int32_t, int32_t, int32_t)> draw;
  } drawers[] = {
      {"small", [](Canvas& c, int32_t x, int32_t y, int32_t s) {
         drawSmallGlyph(c, '@', x, y, s, ink, shine);
       }},
      {"fat", [](Canvas& c, int32_t x, int32_t y, int32_t s) {
         drawFatGlyph(c, 'W', x, y, s, ink, shine);
       }},
      {"font_8x11", [](Canvas& c, int32_t x, int32_t y, int32_t s) {
         drawFontGlyph(font_8x11, c, 'Q', x, y, s, ink, shine);
       }},
      {"font_tiny", [](Canvas& c, int32_t x, int32_t y, int32_t s) {
         drawFontGlyph(font_tiny, c, ';', x, y, s, ink, shine);
       }},
      {"styled", [](Canvas& c, int32_t x, int32_t y, int32_t s) {
         drawStyledText(font_8x11, c, "E8", x, y, s, 2, ink, shine, Color{0.5f, 0.5f, 0.5f},
                        Color{0.25f, 0.25f, 0.25f});
       }},
  };
  // Positions range from fully off-canvas, through partly clipped at each edge, to fully inside.
  // Large values such as ±200 and ±150 also test that offsets far outside the canvas draw nothing.
  const int32_t xs[] = {-200, -23, -9, -3, -1, 0, 4, 9, 10, 11, 12, 200};
  const int32_t ys[] = {-150, -17, -6, -1, 0, 3, 7, 8, 9, 150};
  for (const Drawer& d : drawers) {
    for (int32_t s : {1, 2, 3}) {
      ProbeCanvas ref(rw, rh);
      d.draw(ref.canvas, 0, 0, s);
      // Checks the far right top and far bottom left pixels, so a reference that might have been
      // clipped fails early.
      ASSERT_FALSE(ref.lit(rw - 1, 0) || ref.lit(0, rh - 1)) << d.name << " overflows the reference";
      for (int32_t x : xs) {
        for (int32_t y : ys) {
          ProbeCanvas small(w, h);
          d.draw(small.canvas, x, y, s);
          ASSERT_TRUE(small.guardsIntact()) << d.name << " s=" << s << " at " << x << "," << y;
          for (uint32_t py = 0; py < h; ++py) {
            for (uint32_t px = 0; px < w; ++px) {
              // Small-canvas pixel (px, py) shows glyph pixel (px - x, py - y). Anything outside
              // the reference must be Color{}, and colour and glow must both match.
              const int64_t gx = int64_t(px) - x, gy = int64_t(py) - y;
              const bool inside = gx >= 0 && gy >= 0 && gx < rw && gy < rh;
              const Color want = inside ? ref.at(uint32_t(gx), uint32_t(gy)) : Color{};
              const Color want_glow = inside ? ref.glowAt(uint32_t(gx), uint32_t(gy)) : Color{};
              ASSERT_TRUE(same(small.at(px, py), want) && same(small.glowAt(px, py), want_glow))
                  << d.name << " s=" << s << " at " << x << "," << y << " pixel " << px << ","
                  << py;
            }
          }
        }
      }
    }
  }
}

// The space draws nothing but still advances. With scale s and advance 8, 'B' starts at 3 + 2 * 8
// * s.
TEST(StyledText, EachCharacterKeepsItsPlace) {
  for (int32_t s : {1, 2}) {
    ProbeCanvas text(80, 30), glyphs(80, 30);
    drawStyledText(font_8x11, text.canvas, "A B", 3, 2, s, 0, ink, shine, ink, shine);
    drawFontGlyph(font_8x11, glyphs.canvas, 'A', 3, 2, s, ink, shine);
    drawFontGlyph(font_8x11, glyphs.canvas, 'B', 3 + 2 * s * 8, 2, s, ink, shine);
    EXPECT_EQ(text.picture(), glyphs.picture()) << s;
  }
  // A font's own advance spaces the letters: tiny glyphs stand 5 columns apart.
  ProbeCanvas text(40, 10), glyphs(40, 10);
  // '%' draws nothing but still takes one advance of 5, so the next characters start at columns 5,
  // 10 and 15.
  drawStyledText(font_tiny, text.canvas, "%I.I", 0, 0, 1, 3, ink, shine, ink, shine);
  for (int i : {1, 2, 3})
    drawFontGlyph(font_tiny, glyphs.canvas, "%I.I"[i], 5 * i, 0, 1, ink, shine);
  EXPECT_EQ(text.picture(), glyphs.picture());
}

// A 4 x 4 all-lit glyph has exactly four interior bits, the inner square.
TEST(StyledText, InteriorBitsAreThoseWithFourLitNeighboursInside) {
  // Every row of this hand-made font is 0xf, which lights all four columns. 'A' maps to index 0,
  // the only glyph stored.
  static const uint16_t square[4] = {0xf, 0xf, 0xf, 0xf};
  const Font block{GlyphData{.words = square}, 4, glyphIndex, 4, 4, 5};
  const Color b{0.0f, 1.0f, 0.0f}, glow_b{0.0f, 0.0f, 1.0f};
  // Style 1 draws only the border bits, the ones that are not interior.
  const std::vector<std::string> outline_expected = {"####", "#..#", "#..#", "####"};
  ProbeCanvas solid(4, 4), outline(4, 4), two(4, 4);
  drawStyledText(block, solid.canvas, "A", 0, 0, 1, 0, ink, shine, b, glow_b);
  drawStyledText(block, outline.canvas, "A", 0, 0, 1, 1, ink, shine, b, glow_b);
  drawStyledText(block, two.canvas, "A", 0, 0, 1, 2, ink, shine, b, glow_b);
  EXPECT_EQ(solid.picture(), std::vector<std::string>(4, "####"));
  EXPECT_EQ(outline.picture(), outline_expected);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const bool inner = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      // Style 2 paints interior bits with colour B and glow B, and every other bit with ink and
      // shine.
      EXPECT_TRUE(same(two.at(x, y), inner ? b : ink)) << x << "," << y;
      EXPECT_TRUE(same(two.glowAt(x, y), inner ? glow_b : shine)) << x << "," << y;
      EXPECT_TRUE(same(solid.at(x, y), ink));
    }
}

// Glyphs made only of two-bit strokes without crossings.
TEST(StyledText, TwoToneOnTwoBitStrokesIsAllColourA) {
  const Color b{0.0f, 1.0f, 0.0f};
  // In these letters no bit has four lit neighbours, so style 2 paints nothing in B and matches
  // solid.
  for (char ch : std::string("OUCL-/()")) {
    ProbeCanvas two(8, 8), solid(8, 8);
    drawStyledText(font_8x8, two.canvas, std::string(1, ch), 0, 0, 1, 2, ink, shine, b, shine);
    drawStyledText(font_8x8, solid.canvas, std::string(1, ch), 0, 0, 1, 0, ink, shine, b, shine);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) EXPECT_TRUE(same(two.at(x, y), solid.at(x, y))) << ch;
  }
}

// Over a whole line of the bold font: solid is the union of outline and the colour-B core, and
// style 3 draws as solid.
TEST(StyledText, StylesSplitTheSameBits) {
  const std::string line = "HELLO WORLD 0123";
  const Color b{0.0f, 1.0f, 0.0f};
  ProbeCanvas solid(140, 12), outline(140, 12), two(140, 12), three(140, 12);
  drawStyledText(font_8x11, solid.canvas, line, 0, 0, 1, 0, ink, shine, b, shine);
  drawStyledText(font_8x11, outline.canvas, line, 0, 0, 1, 1, ink, shine, b, shine);
  drawStyledText(font_8x11, two.canvas, line, 0, 0, 1, 2, ink, shine, b, shine);
  // Style 3 | 4 = 7 is expected to draw exactly like style 0.
  drawStyledText(font_8x11, three.canvas, line, 0, 0, 1, 3 | 4, ink, shine, b, shine);
  EXPECT_EQ(three.picture(), solid.picture());
  int cores = 0;
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 140; ++x) {
      if (!solid.lit(x, y)) {
        EXPECT_FALSE(two.lit(x, y) || outline.lit(x, y));
        continue;
      }
      // In the two-tone drawing, core pixels are the ones painted colour B. Their red is zero, so
      // lit() cannot detect them.
      const bool core = same(two.at(x, y), b);
      cores += core;
      // The outline must be lit exactly where the glyph is lit and is not core.
      EXPECT_EQ(outline.lit(x, y), !core) << x << "," << y;
      if (!core) {
        EXPECT_TRUE(same(two.at(x, y), ink));
      }
    }
  EXPECT_GT(cores, 0);  // the bold letters do have a core
}
