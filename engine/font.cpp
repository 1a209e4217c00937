#include "engine/font.h"

#include <algorithm>
#include <cassert>

namespace {

// The block rule: one lit bit at glyph (column c, row r) covers a clipped scale x scale square.
// Worked in 64 bits so that far-off positions clip instead of overflowing.
void drawBlock(Canvas& canvas, int64_t x, int64_t y, int32_t scale, uint32_t c, uint32_t r,
               Color colour, Color glow) {
  const int64_t s = scale;
  const int64_t x0 = std::max<int64_t>(x + s * c, 0);
  const int64_t x1 = std::min<int64_t>(x + s * (c + 1), canvas.width);
  const int64_t y0 = std::max<int64_t>(y + s * r, 0);
  const int64_t y1 = std::min<int64_t>(y + s * (r + 1), canvas.height);
  for (int64_t py = y0; py < y1; ++py) {
    Color* row = canvas.color + py * canvas.width;
    Color* glow_row = canvas.glow + py * canvas.width;
    for (int64_t px = x0; px < x1; ++px) {
      row[px] = colour;
      glow_row[px].r += glow.r;
      glow_row[px].g += glow.g;
      glow_row[px].b += glow.b;
    }
  }
}

// The atlas holds bytes, not row words: it has no bits to draw.
bool isBitFont(const Font& font) {
  return &font != &glyph_atlas_12x12 && font.glyph_width != 0 && font.glyph_height != 0;
}

bool fontBit(const Font& font, uint64_t glyph, int64_t r, int64_t c) {
  if (r < 0 || c < 0 || r >= font.glyph_height || c >= font.glyph_width) return false;
  assert(glyph * font.glyph_height + uint64_t(r) < font.glyph_rows_len);
  const uint16_t word = font.glyph_rows.words[glyph * font.glyph_height + uint64_t(r)];
  return (word >> (font.glyph_width - 1 - uint32_t(c))) & 1u;
}

}  // namespace

GlyphLookup glyphIndex(uint8_t ch) {
  if (ch >= 'A' && ch <= 'Z') return {uint64_t(ch - 'A'), true};
  if (ch >= 'a' && ch <= 'z') return {uint64_t(ch - 'a'), true};
  if (ch >= '0' && ch <= '9') return {uint64_t(26 + ch - '0'), true};
  constexpr std::string_view marks = ".,!?':;-+/()\"";
  const size_t at = marks.find(char(ch));
  if (at != std::string_view::npos) return {uint64_t(36 + at), true};
  return {};
}

void drawSmallGlyph(Canvas& canvas, uint8_t ch, int32_t x, int32_t y, int32_t scale, Color colour,
                    Color glow) {
  if (scale <= 0) return;
  const SmallGlyph& rows = smallFontGlyph(ch);
  for (uint32_t r = 0; r < 7; ++r)
    for (uint32_t c = 0; c < 5; ++c)
      if ((rows[r] >> (4 - c)) & 1u) drawBlock(canvas, x, y, scale, c, r, colour, glow);
}

void drawFatGlyph(Canvas& canvas, uint8_t ch, int32_t x, int32_t y, int32_t scale, Color colour,
                  Color glow) {
  const FatGlyph* rows = fatFontGlyph(ch);
  if (scale <= 0 || !rows) return;
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t c = 0; c < 8; ++c)
      if (((*rows)[r] >> (7 - c)) & 1u) drawBlock(canvas, x, y, scale, c, r, colour, glow);
}

void drawFontGlyph(const Font& font, Canvas& canvas, uint8_t ch, int32_t x, int32_t y,
                   int32_t scale, Color colour, Color glow) {
  if (scale <= 0 || !isBitFont(font)) return;
  const GlyphLookup g = font.glyph_index(ch);
  if (!g.found) return;
  for (uint32_t r = 0; r < font.glyph_height; ++r)
    for (uint32_t c = 0; c < font.glyph_width; ++c)
      if (fontBit(font, g.index, r, c)) drawBlock(canvas, x, y, scale, c, r, colour, glow);
}

void drawStyledText(const Font& font, Canvas& canvas, std::string_view text, int32_t x, int32_t y,
                    int32_t scale, uint32_t style, Color colour_a, Color glow_a, Color colour_b,
                    Color glow_b) {
  if (scale <= 0 || !isBitFont(font)) return;
  const uint32_t kind = style & 3u;
  for (size_t i = 0; i < text.size(); ++i) {
    const GlyphLookup g = font.glyph_index(uint8_t(text[i]));
    if (!g.found) continue;
    // Each glyph's origin depends only on its position in the text.
    const int64_t gx = int64_t(x) + int64_t(scale) * int64_t(i) * int64_t(font.advance);
    if (gx >= int64_t(canvas.width)) continue;  // wholly right of the canvas
    for (uint32_t r = 0; r < font.glyph_height; ++r) {
      for (uint32_t c = 0; c < font.glyph_width; ++c) {
        if (!fontBit(font, g.index, r, c)) continue;
        const bool interior = r >= 1 && r + 2 <= font.glyph_height && c >= 1 &&
                              c + 2 <= font.glyph_width && fontBit(font, g.index, r - 1, c) &&
                              fontBit(font, g.index, r + 1, c) &&
                              fontBit(font, g.index, r, c - 1) &&
                              fontBit(font, g.index, r, c + 1);
        if (kind == uint32_t(TextStyle::outline) && interior) continue;
        if (kind == uint32_t(TextStyle::two_tone) && interior)
          drawBlock(canvas, gx, y, scale, c, r, colour_b, glow_b);
        else
          drawBlock(canvas, gx, y, scale, c, r, colour_a, glow_a);
      }
    }
  }
}
