/*
 * Pins the built-in glyph sets against hand-written expectations: each face's table position,
 * name, size and advance, the exact rows of 'A' and '0', which codes are blank, that lower case
 * repeats upper case, and that bits stay within the glyph width and the face's lit rows. Most
 * tests walk set_cases; the lower-case check walks every entry of glyph_sets. Bitmaps are indexed
 * by character code minus 32.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/glyph_set.h"

namespace {

struct SetCase {
  uint32_t position;
  const char* name;
  uint32_t width, height, advance;
  std::vector<uint16_t> a, zero;  // rows 0 .. height - 1
  std::string blanks;             // every code whose glyph is all zero
  // Every row between these two must be used by some glyph, and no row outside them.
  uint32_t first_lit_row, last_lit_row;
};

// Expands inclusive code ranges into a string of those characters: {{34, 35}} gives the characters
// with codes 34 and 35, and {{32, 32}} just the space.
std::string codes(std::initializer_list<std::pair<int, int>> ranges) {
  std::string s;
  for (auto [lo, hi] : ranges) {
    for (int c = lo; c <= hi; ++c) s += char(c);
  }
  return s;
}

const SetCase set_cases[] = {
    {glyph_set_block57, "block57", 5, 7, 6,
     {0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11},
     {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e},
     codes({{32, 32}, {34, 35}, {37, 38}, {40, 42}, {47, 47}, {60, 61}, {91, 96}, {123, 126}}),
     0, 6},
    {glyph_set_good, "good", 8, 11, 9,
     {0x00, 0x00, 0xdc, 0xdc, 0x83, 0x83, 0x83, 0x80, 0xfb, 0x00, 0x00},
     {0x00, 0x00, 0x5c, 0xdc, 0x83, 0x83, 0x83, 0x80, 0xfe, 0x00, 0x00},
     codes({{32, 32}, {34, 34}, {37, 38}, {42, 42}, {47, 47}, {60, 60}, {62, 62}, {64, 64},
            {91, 96}, {123, 126}}),
     1, 9},
    {glyph_set_quinque, "quinque", 5, 6, 6,
     {0x00, 0x0e, 0x11, 0x11, 0x1f, 0x11},
     {0x00, 0x1f, 0x11, 0x11, 0x11, 0x1f},
     " ", 1, 5},
    {glyph_set_c64, "c64", 8, 8, 8,
     {0x18, 0x3c, 0x66, 0x7e, 0x66, 0x66, 0x66, 0x00},
     {0x3c, 0x66, 0x6e, 0x76, 0x66, 0x66, 0x3c, 0x00},
     codes({{32, 32}, {35, 38}, {42, 42}, {60, 62}, {64, 64}, {91, 96}, {123, 126}}),
     0, 7},
};

// Scans all glyph_set_rows rows, so a glyph counts as blank only if rows past the face's height
// are zero too.
bool blank(const uint16_t* rows) {
  for (uint32_t r = 0; r < glyph_set_rows; ++r) {
    if (rows[r] != 0) return false;
  }
  return true;
}

TEST(GlyphSets, TableOrderNamesAndGeometry) {
  for (const SetCase& c : set_cases) {
    const GlyphSet& set = glyph_sets[c.position];
    EXPECT_EQ(set.name, c.name);
    EXPECT_EQ(set.glyph_width, c.width) << c.name;
    EXPECT_EQ(set.glyph_height, c.height) << c.name;
    EXPECT_EQ(set.advance, c.advance) << c.name;
  }
}

TEST(GlyphSets, ExampleBitmapsOfAAndZero) {
  for (const SetCase& c : set_cases) {
    const GlyphSet& set = glyph_sets[c.position];
    for (uint32_t r = 0; r < glyph_set_rows; ++r) {
      // Rows past the listed ones are expected to be zero.
      const uint16_t a = r < c.a.size() ? c.a[r] : 0;
      const uint16_t zero = r < c.zero.size() ? c.zero[r] : 0;
      EXPECT_EQ(set.bitmaps['A' - 32][r], a) << c.name << " A row " << r;
      EXPECT_EQ(set.bitmaps['0' - 32][r], zero) << c.name << " 0 row " << r;
    }
  }
}

TEST(GlyphSets, BlankGlyphsAreExactlyTheListedCodes) {
  for (const SetCase& c : set_cases) {
    const GlyphSet& set = glyph_sets[c.position];
    for (int code = 32; code <= 126; ++code) {
      // Fails both ways: a listed code with ink, or an unlisted code drawn empty.
      const bool listed = c.blanks.find(char(code)) != std::string::npos;
      EXPECT_EQ(blank(set.bitmaps[code - 32]), listed) << c.name << " code " << code;
    }
  }
}

TEST(GlyphSets, LowerCaseDrawsTheUpperCaseBitmap) {
  for (const GlyphSet& set : glyph_sets) {
    for (int ch = 'a'; ch <= 'z'; ++ch) {
      for (uint32_t r = 0; r < glyph_set_rows; ++r) {
        EXPECT_EQ(set.bitmaps[ch - 32][r], set.bitmaps[ch - 'a' + 'A' - 32][r])
            << set.name << " " << char(ch);
      }
    }
  }
}

TEST(GlyphSets, BitsStayInsideTheGlyphAndItsUsedRows) {
  for (const SetCase& c : set_cases) {
    const GlyphSet& set = glyph_sets[c.position];
    uint16_t used_rows = 0;
    for (uint32_t g = 0; g < glyph_set_glyphs; ++g) {
      for (uint32_t r = 0; r < glyph_set_rows; ++r) {
        const uint16_t word = set.bitmaps[g][r];
        // Shifting out the low glyph_width bits must leave zero: for width 5 only bits 0 to 4,
        // mask 0x1f, may be set.
        EXPECT_EQ(word >> set.glyph_width, 0) << c.name << " code " << g + 32;
        if (word != 0) used_rows |= uint16_t(1u << r);
      }
    }
    uint16_t want = 0;
    // For rows 1 to 9 the mask is 0x3fe, and it must equal the union of rows holding any bit.
    for (uint32_t r = c.first_lit_row; r <= c.last_lit_row; ++r) want |= uint16_t(1u << r);
    EXPECT_EQ(used_rows, want) << c.name;
  }
}

// Rows that only a few glyphs may use, and the columns a face leaves clear.
TEST(GlyphSets, FaceSpecificRowsAndColumns) {
  // Lists, in code order, the characters with any bit set in the given row.
  const auto rowUsers = [](const GlyphSet& set, uint32_t row) {
    std::string users;
    for (uint32_t g = 0; g < glyph_set_glyphs; ++g) {
      if (set.bitmaps[g][row] != 0) users += char(g + 32);
    }
    return users;
  };
  EXPECT_EQ(rowUsers(glyph_sets[glyph_set_c64], 7), ",;");
  EXPECT_EQ(rowUsers(glyph_sets[glyph_set_good], 9), "PQYpqy");
  EXPECT_EQ(rowUsers(glyph_sets[glyph_set_quinque], 0), "");
  for (uint32_t g = 0; g < glyph_set_glyphs; ++g) {
    for (uint32_t r = 0; r < glyph_set_rows; ++r) {
      EXPECT_EQ(glyph_sets[glyph_set_c64].bitmaps[g][r] & 0x80, 0) << "c64 code " << g + 32;
    }
  }
}

}  // namespace
