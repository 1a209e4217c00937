#pragma once
// Bitmap text drawn into a Canvas: the small 5x7 and fat 8x8 fonts with drawers of their own,
// the Font records that share glyphIndex and drawFontGlyph, and the styled-text drawer.
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/canvas.h"
#include "engine/color.h"

// Where a character's glyph sits in a Font record.
struct GlyphLookup {
  uint64_t index = 0;
  bool found = false;
};

// A..Z and a..z -> 0..25, 0..9 -> 26..35, then . , ! ? ' : ; - + / ( ) " -> 36..48;
// every other byte (space too) is not found.
GlyphLookup glyphIndex(uint8_t ch);

constexpr uint32_t font_glyph_count = 49;

// Bit fonts hold row words; the colour atlas holds RGBA bytes. Which member is live is fixed by
// the record: `bytes` only for glyph_atlas_12x12.
union GlyphData {
  const uint16_t* words;
  const uint8_t* bytes;
};

// Static data, never freed. Row r of glyph g is glyph_rows.words[g * glyph_height + r]; column c
// is lit when bit (glyph_width - 1 - c) is set.
struct Font {
  GlyphData glyph_rows;
  uint64_t glyph_rows_len = 0;  // elements of glyph_rows: words, or bytes for the atlas
  GlyphLookup (*glyph_index)(uint8_t ch) = nullptr;  // always glyphIndex
  uint32_t glyph_width = 0;
  uint32_t glyph_height = 0;
  uint64_t advance = 0;  // columns from one character to the next
};

extern const Font font_8x8;   // home-computer letters, bits 6..0
extern const Font font_8x11;  // bold blocky capitals in rows 1..8, bits 7..1
extern const Font font_tiny;  // 4x5 letters in bits 6..3, rows 1..5, advance 5
extern const Font font_6x5;   // squat capitals, advance 7
// 49 tiles of 12x12 RGBA (greys, alpha 0 or 255); pixel (r, c) of tile g at byte
// ((g * 12 + r) * 12 + c) * 4. Read directly, never drawn by drawFontGlyph.
extern const Font glyph_atlas_12x12;

// Low 2 bits of a style word; 3 draws as solid.
enum class TextStyle : uint32_t { solid = 0, outline = 1, two_tone = 2 };

// 7 rows, top first, bit 4 the leftmost column. Lower case folds to upper case; a byte without
// a glyph (space too) gives the blank glyph.
using SmallGlyph = std::array<uint8_t, 7>;
const SmallGlyph& smallFontGlyph(uint8_t ch);

// 8 rows, top first, bit 7 the leftmost column; nullptr for a byte without a glyph.
using FatGlyph = std::array<uint8_t, 8>;
const FatGlyph* fatFontGlyph(uint8_t ch);

// Every lit bit becomes a scale x scale block whose colour is set and whose glow is added to,
// clipped to the canvas; scale <= 0 draws nothing. Mask and look are left alone.
void drawSmallGlyph(Canvas& canvas, uint8_t ch, int32_t x, int32_t y, int32_t scale, Color colour,
                    Color glow);
void drawFatGlyph(Canvas& canvas, uint8_t ch, int32_t x, int32_t y, int32_t scale, Color colour,
                  Color glow);
void drawFontGlyph(const Font& font, Canvas& canvas, uint8_t ch, int32_t x, int32_t y,
                   int32_t scale, Color colour, Color glow);

// Character i at x + scale * i * advance, whether or not earlier ones had glyphs. solid: every
// lit bit in A; outline: only edge bits in A; two_tone: edge bits in A, interior bits in B.
void drawStyledText(const Font& font, Canvas& canvas, std::string_view text, int32_t x, int32_t y,
                    int32_t scale, uint32_t style, Color colour_a, Color glow_a, Color colour_b,
                    Color glow_b);
