#pragma once
// Named one-bit glyph sets for the scrollers: printable ASCII 32..126, static and never changed.
#include <cstdint>
#include <string_view>

constexpr uint32_t glyph_set_glyphs = 95;  // codes 32..126
constexpr uint32_t glyph_set_rows = 12;

struct GlyphSet {
  std::string_view name;
  uint32_t glyph_width = 0;   // 1..16 columns
  uint32_t glyph_height = 0;  // 1..12 rows that may hold bits; later rows are 0
  uint32_t advance = 0;       // columns from one character to the next
  // Glyph i is code 32 + i, row 0 on top. Column x is lit when bit (glyph_width - 1 - x) is set,
  // so a glyph sits right-aligned in its 16-bit rows.
  uint16_t bitmaps[glyph_set_glyphs][glyph_set_rows] = {};
};

// Readers pick a set by its position, never by its name.
constexpr uint32_t glyph_set_block57 = 0;
constexpr uint32_t glyph_set_good = 1;
constexpr uint32_t glyph_set_quinque = 2;
constexpr uint32_t glyph_set_c64 = 3;
constexpr uint32_t glyph_set_count = 4;

extern const GlyphSet glyph_sets[glyph_set_count];

