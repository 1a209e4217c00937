/*
 * Draws one character of the 6x5 font as relief: each lit bit is a one-pixel-wide, four-pixel-tall
 * block whose colour fades with distance from a point light. Edges facing the light are pulled
 * toward near-white, edges facing away are darkened, and glow is added under every block.
 */
#include "scenes/middle/reveal_glyph.h"

#include <algorithm>
#include <cmath>

#include "engine/font.h"
#include "engine/maths.h"

namespace {

constexpr Color edge_light{0.95f, 0.98f, 1.0f};

// Rows of the glyph, bit 5 the leftmost column.
bool lit(const uint16_t* rows, int32_t r, int32_t c) {
  // Anything outside the grid counts as unlit, so the glyph's outer border acts as an edge.
  if (r < 0 || r >= 5 || c < 0 || c >= 6) return false;
  return (rows[r] >> (5 - c)) & 1u;
}

}  // namespace

void drawRevealGlyph(Canvas& canvas, uint8_t ch, int32_t x, int32_t y, Color color, Color glow, float strength,
                     float light_x, float light_y) {
  const GlyphLookup g = glyphIndex(ch);
  if (!g.found) return;
  const uint16_t* rows = font_6x5.glyph_rows.words + g.index * font_6x5.glyph_height;
  for (int32_t r = 0; r < 5; ++r) {
    for (int32_t c = 0; c < 6; ++c) {
      if (!lit(rows, r, c)) continue;
      const int64_t px = int64_t(x) + c;
      const int64_t top = int64_t(y) + 4 * r;
      const float dx = light_x - (float(px) + 0.5f);
      const float dy = light_y - (float(top) + 2.0f);
      // Gaussian light falloff: 1 at the light, about 0.61 at 20 pixels, about 0.08 at 45.
      const float e = std::exp(-(dx * dx + dy * dy) / 800.0f);
      Color k = color * (0.3f + 0.7f * e) * strength;

      // The normal points toward an unlit neighbour; it is zero on an axis where both sides or
      // neither side is lit.
      const int32_t nx = int32_t(!lit(rows, r, c + 1)) - int32_t(!lit(rows, r, c - 1));
      const int32_t ny = int32_t(!lit(rows, r + 1, c)) - int32_t(!lit(rows, r - 1, c));
      if (nx != 0 || ny != 0) {
        const float fx = float(nx), fy = float(ny);
        const float cosine =
            (dx * fx + dy * fy) / ((std::sqrt(dx * dx + dy * dy) + 0.0001f) * std::sqrt(fx * fx + fy * fy));
        if (cosine > 0.0f)
          k = k + (edge_light * strength - k) * std::min(0.85f * e * cosine * cosine, 1.0f);
        else
          k = k * (1.0f + 0.38f * cosine * (0.25f + 0.75f * e));
      }

      if (px < 0 || px >= int64_t(canvas.width)) continue;
      const Color add = glow * (0.45f + 1.4f * e) * strength;
      for (int64_t py = std::max<int64_t>(top, 0); py < std::min<int64_t>(top + 4, canvas.height); ++py) {
        // Colour replaces what is there; glow adds to it.
        canvas.at(uint32_t(px), uint32_t(py)) = k;
        canvas.glowAt(uint32_t(px), uint32_t(py)) = canvas.glowAt(uint32_t(px), uint32_t(py)) + add;
      }
    }
  }
}
