/*
 * Scrolls the padded text along a wavy three-dimensional ribbon. Each lit pixel of the 5 x 7
 * glyphs becomes a perspective sprite, placed across the ribbon's local up direction, coloured by
 * its row and faded with depth. Scrolling and the wave both kick on every beat. The sprites are
 * appended, drawn at once, and their count returned.
 */
#include "scenes/closing/ending_ribbon.h"

#include <algorithm>
#include <cmath>

#include "engine/glyph_set.h"
#include "engine/maths.h"
#include "engine/sprite.h"
#include "engine/vec3.h"

const std::string_view ending_scroll_text = "          WE CAME IN NEON AND GRATITUDE                              ";

namespace {

// The ribbon's centre line at text position u.
Vec3 ribbonCentre(float u, float s2, float f2) {
  return {0.34f * (u - 32.0f),
          (1.3f * std::sin(0.16f * u + 2.0f * s2) + 0.7f * std::sin(0.045f * u - 1.1f * s2)) * (1.0f + 0.35f * f2),
          10.0f + 2.0f * std::sin(0.11f * u + 0.9f * s2)};
}

Color rowColour(int r) {
  if (r == 0) return {1.0f, 0.64f, 0.9136f};
  const float rr = float(r) / 6.0f;
  return {1.0f - 0.38f * rr, 0.5f - 0.48f * rr, 0.88f - 0.54f * rr};
}

}  // namespace

uint32_t drawEndingRibbon(Canvas& canvas, float s2) {
  const GlyphSet& set = glyph_sets[glyph_set_block57];
  const float W = float(canvas.width), H = float(canvas.height);
  const float Bs = s2 / 0.42857143f;
  const float fr = Bs - std::floor(Bs);
  const float ease = 1.0f - fr;
  // pos moves 22.8 units per beat: 35 % of it in eased steps that finish each beat and 65 %
  // steadily. Bs = 1.5 gives about 37.2.
  const float pos = 22.8f * (0.35f * (std::floor(Bs) + 1.0f - ease * ease * ease) + 0.65f * Bs);
  const float f2 = std::exp(-5.0f * fr);

  uint32_t count = 0;
  // Six-unit glyph slots covering the visible u range of -2 to 66; NaN or more than 64 slots draws
  // nothing.
  const float first = std::floor((pos - 2.0f) / 6.0f), last = std::ceil((pos + 66.0f) / 6.0f);
  if (!(first <= last) || !(last - first < 64.0f)) return 0;
  const int32_t text_length = int32_t(ending_scroll_text.size());
  for (int32_t i = int32_t(first); i <= int32_t(last); ++i) {
    // A positive modulo, so negative slots wrap to the end of the text.
    const int32_t at = ((i % text_length) + text_length) % text_length;
    const uint8_t code = uint8_t(ending_scroll_text[size_t(at)]);
    const uint32_t glyph = code >= 32 && code <= 126 ? code - 32u : 0u;
    const uint16_t* rows = set.bitmaps[glyph];
    for (int c = 0; c < 5; ++c) {
      bool any = false;
      for (int r = 0; r < 7; ++r) any = any || ((rows[r] >> (4 - c)) & 1u);
      // Empty columns are skipped before the ribbon frame is computed.
      if (!any) continue;
      const float u = 6.0f * float(i) + float(c) - pos;
      if (u < -2.0f || u > 66.0f) continue;
      const Vec3 C = ribbonCentre(u, s2, f2);
      const Vec3 T = normalisedIfLong(ribbonCentre(u + 1.5f, s2, f2) - ribbonCentre(u - 1.5f, s2, f2));
      // N is world up with its part along the tangent removed, so the seven rows stand across the
      // ribbon; row 3 lies on the centre line.
      const Vec3 N = normalisedIfLong(Vec3{0.0f, 1.0f, 0.0f} - T * T.y);
      for (int r = 0; r < 7; ++r) {
        if (!((rows[r] >> (4 - c)) & 1u)) continue;
        const float side = float(3 - r) * 0.34f;
        const Vec3 Q{C.x + side * N.x, C.y + side * N.y, C.z + side * N.z};
        if (Q.z < 1.5f) continue;
        const float k3 = 68.0f / Q.z;
        const float X = W * 0.5f + Q.x * k3, Y = H * 0.5f - Q.y * k3;
        if (X < -6.0f || X > W + 6.0f || Y < -6.0f || Y > H + 6.0f) continue;
        Sprite sp;
        sp.x = X;
        sp.y = Y;
        sp.size = k3 * 0.3128f * (1.0f + 0.22f * f2);
        sp.depth = Q.z;
        sp.opacity = 1.0f;
        const float fo = std::min(std::exp(-0.055f * (Q.z - 6.0f)), 1.0f);
        // Compares projected row spacing with sprite size, so rows squeezed edge-on have their
        // glow cut down to 0.3 of full.
        const float facing =
            0.3f + 0.7f * std::clamp(k3 * 0.34f * std::sqrt(N.x * N.x + N.y * N.y) / std::max(sp.size, 1.0f), 0.0f, 1.0f);
        const Color row = rowColour(r);
        sp.color = row * (0.92f * fo);
        sp.glow = row * (facing * 0.42f * fo * fo * (1.0f + 0.5f * f2));
        appendSprite(count, sp);
      }
    }
  }
  drawSpriteList(canvas, count);
  return count;
}
