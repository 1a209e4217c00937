/*
 * Turns each lit pixel of a scrolling text into a sprite on a 3D ribbon: the text position
 * advances with the beats, each character covers six scroll units, and each lit glyph column is
 * placed on the ribbon's centre line, spread along a twisted normal, projected in perspective and
 * queued for drawSpriteList.
 */
#include "scenes/closing/scroll_ribbon.h"

#include <algorithm>
#include <cmath>

#include "engine/maths.h"
#include "engine/sprite.h"
#include "engine/vec3.h"

namespace {

// The ribbon's centre line at scroll coordinate u.
Vec3 centre(float u, float A, float s) {
  return {0.34f * (u - 32.0f), A * std::sin(0.05f * u + 0.8f * s), 10.0f + 0.8f * std::sin(0.03f * u + 0.4f * s)};
}

int64_t toIndex(float v) {
  if (!(v > -1e9f)) return -1000000000;
  if (v > 1e9f) return 1000000000;
  return int64_t(v);
}

}  // namespace

uint32_t drawScrollRibbon(Canvas& canvas, const GlyphSet& set, std::string_view text, float s, float B) {
  uint32_t count = 0;
  if (text.empty()) return 0;
  const float W = float(canvas.width), H = float(canvas.height);
  const float fb = std::floor(B);
  const float fr = B - fb;
  const float ease = 1.0f - fr;
  // At whole beats pos is 13.8 B; between them the 35% share eases ahead quickly, so at B = 2.5
  // pos is 36.31 rather than 34.5.
  const float pos = 13.8f * (0.35f * (fb + 1.0f - ease * ease * ease) + 0.65f * B);
  // Only characters whose columns can land in the visible window of u from -2 to 66 are visited.
  const int64_t first = toIndex(std::floor((pos - 2.0f) / 6.0f));
  const int64_t last = toIndex(std::ceil((pos + 66.0f) / 6.0f));
  const float f2 = std::exp(-5.0f * fr);
  const float A = 0.9f * (1.0f + 0.35f * f2);
  const int64_t len = int64_t(text.size());
  const uint32_t rows = std::min<uint32_t>(set.glyph_height, 6);
  const uint32_t cols = std::min<uint32_t>(set.glyph_width, 5);
  for (int64_t i = first; i <= last; ++i) {
    // Positive modulo wraps the text endlessly, negative indices included.
    const unsigned char code = static_cast<unsigned char>(text[size_t(((i % len) + len) % len)]);
    // Printable ASCII maps to its own glyph; any other byte takes glyph 0.
    const uint32_t glyph = code >= 32 && code <= 126 ? code - 32u : 0u;
    const uint16_t* bits = set.bitmaps[glyph];
    for (uint32_t c = 0; c < cols; ++c) {
      const uint16_t mask = uint16_t(1u << (set.glyph_width - 1 - c));
      bool lit = false;
      for (uint32_t r = 0; r < rows; ++r) lit = lit || (bits[r] & mask);
      if (!lit) continue;
      const float u = float(6 * i + int64_t(c)) - pos;
      if (!(u >= -2.0f && u <= 66.0f)) continue;
      const Vec3 C = centre(u, A, s);
      const Vec3 T = normalisedIfLong(centre(u + 1.5f, A, s) - centre(u - 1.5f, A, s));
      // The normal is the up vector with its tangent part removed, then turned by tau about the
      // tangent with Rodrigues' formula.
      Vec3 N = normalisedIfLong(Vec3{0.0f, 1.0f, 0.0f} - T * T.y);
      const float tau = 1.05f * std::sin(0.035f * u - 1.1f * s);
      if (tau != 0.0f) {
        const float ct = std::cos(tau), st = std::sin(tau);
        N = N * ct + cross(T, N) * st + T * (dot(T, N) * (1.0f - ct));
      }
      for (uint32_t r = 0; r < rows; ++r) {
        if (!(bits[r] & mask)) continue;
        // Rows sit 0.34 apart along the normal, centred between rows 2 and 3.
        const float o = (2.5f - float(r)) * 0.34f;
        const Vec3 Q = C + N * o;
        // Points nearer than z = 1.5 are dropped, which also keeps k3 bounded.
        if (Q.z < 1.5f) continue;
        const float k3 = 54.4f / Q.z;
        const float X = W * 0.5f + Q.x * k3;
        const float Y = H * 0.5f + 30.0f - Q.y * k3;
        if (X < -6.0f || X > W + 6.0f || Y < -6.0f || Y > H + 6.0f) continue;
        Sprite sp;
        sp.x = X;
        sp.y = Y;
        sp.size = k3 * 0.3128f * (1.0f + 0.22f * f2);
        sp.depth = Q.z;
        const float fo = std::min(std::exp(-0.055f * (Q.z - 6.0f)), 1.0f);
        const float nxy = std::sqrt(N.x * N.x + N.y * N.y);
        // Glow is strongest where the normal lies in the screen plane, so lit rows dim as the
        // ribbon turns edge-on to the viewer.
        const float facing = 0.3f + 0.7f * clamp01(k3 * 0.34f * nxy / std::max(sp.size, 1.0f));
        Color row_color{1.0f, 0.78616f, 0.87688f};
        if (r > 0) {
          const float rr = float(r) / 5.0f;
          row_color = {1.0f - 0.58f * rr, 0.703f - 0.5602f * rr, 0.829f - 0.5686f * rr};
        }
        sp.color = row_color * (0.92f * fo);
        sp.glow = row_color * (1.6f * facing * 0.42f * (fo * fo) * (1.0f + 0.5f * f2));
        sp.opacity = r == 0 ? 1.0f : 0.7f;
        appendSprite(count, sp);
      }
    }
  }
  drawSpriteList(canvas, count);
  return count;
}
