// The colour atlas: each tiny-font letter doubled to 8x12 pixels in a 12x12 tile, lit pixels a
// grey that darkens toward the bottom, with a dim drop shadow one pixel down and right so the
// letters keep an edge over bright backgrounds.
#include "engine/font.h"
#include "engine/fonts/tiny_art.h"

namespace {

constexpr uint32_t tile = 12;
constexpr uint64_t atlas_bytes = uint64_t(font_glyph_count) * tile * tile * 4;

// Tile pixel (r, c) of glyph g lit: the tiny glyph's rows 1..6 and columns 0..3 (bits 6..3),
// each doubled, placed two columns in.
constexpr bool tileBit(uint32_t g, int32_t r, int32_t c) {
  if (r < 0 || r >= int32_t(tile) || c < 2 || c >= 10) return false;
  const uint16_t word = tiny_art::rows[g * 7 + 1 + uint32_t(r) / 2];
  return (word >> (6 - (uint32_t(c) - 2) / 2)) & 1u;
}

constexpr std::array<uint8_t, atlas_bytes> makeAtlas() {
  std::array<uint8_t, atlas_bytes> bytes{};
  for (uint32_t g = 0; g < font_glyph_count; ++g) {
    for (int32_t r = 0; r < int32_t(tile); ++r) {
      for (int32_t c = 0; c < int32_t(tile); ++c) {
        uint8_t grey = 0, alpha = 0;
        if (tileBit(g, r, c)) {
          grey = uint8_t(255 - 7 * r);
          alpha = 255;
        } else if (tileBit(g, r - 1, c - 1)) {
          grey = 72;
          alpha = 255;
        }
        const uint64_t at = ((uint64_t(g) * tile + uint64_t(r)) * tile + uint64_t(c)) * 4;
        bytes[at] = bytes[at + 1] = bytes[at + 2] = grey;
        bytes[at + 3] = alpha;
      }
    }
  }
  return bytes;
}

constexpr std::array<uint8_t, atlas_bytes> atlas = makeAtlas();

}  // namespace

const Font glyph_atlas_12x12{GlyphData{.bytes = atlas.data()}, atlas.size(), glyphIndex, tile, tile,
                             tile};
