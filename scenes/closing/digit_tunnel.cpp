/*
 * Renders the tunnel per pixel from precomputed depth, angle and shade tables, read through a
 * window that wanders with time while both coordinates scroll. Near the pattern's centre a design
 * of rings and spokes shows. Farther out, fogged between 30 and 86 pixels from the centre, it
 * becomes a wall of 5 x 7 digits whose brightness runs along depth. Colour is overwritten and glow
 * added.
 */
#include "scenes/closing/digit_tunnel.h"

#include <algorithm>
#include <cmath>

#include "engine/maths.h"
#include "scenes/common/tunnel_tables.h"

const uint8_t tunnel_digits[2][7] = {
    {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e},
    {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e},
};

namespace {

// Distance of f to the nearest whole number, mapped to 1 on it and 0 from 0.22 away.
float stripe(float f) { return smoothstep((std::min(f, 1.0f - f) - 0.22f) / -0.22f); }

}  // namespace

void drawDigitTunnel(Canvas& canvas, float s) {
  const int32_t W = int32_t(canvas.width), H = int32_t(canvas.height);
  if (W <= 0 || H <= 0) return;
  // The window offset stays within the half size plus or minus 22 %, which keeps j + ac below 2W,
  // the row width used for the table index; the pattern's centre mirrors it at (W - ac, H - ad).
  const int32_t ac = W / 2 + clampToInt32(std::round(std::sin(0.25f * s) * (float(W) * 0.22f)));
  const int32_t ad = H / 2 + clampToInt32(std::round(std::sin(0.5f * s) * (float(H) * 0.22f)));
  const float cx0 = float(W - ac), cy0 = float(H - ad);
  // Depth scrolls 0.62 and angle 0.16 turns of 256 table units per second, wrapped by the & 255
  // below.
  const int32_t sd = clampToInt32(std::floor(0.62f * (256.0f * s)));
  const int32_t sa = clampToInt32(std::floor(0.16f * (256.0f * s)));
  const float ring_phase = 2.9f * s, spoke_phase = 0.05f * s;

  for (int32_t i = 0; i < H; ++i) {
    for (int32_t j = 0; j < W; ++j) {
      const uint32_t g = uint32_t(i + ad) * uint32_t(2 * W) + uint32_t(j + ac);
      const uint32_t av = uint32_t(int32_t(tunnel_tables.depth[g]) + sd) & 255u;
      const uint32_t aD = uint32_t(int32_t(tunnel_tables.angle[g]) + sa) & 255u;
      const float C = float(tunnel_tables.shade[g]) / 255.0f;

      const float dx = float(j) - cx0, dy = float(i) - cy0;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float fog = smoothstep((r - 30.0f) / 56.0f);
      const float q = 160.0f / std::max(r, 2.0f) + ring_phase;
      const float ring = stripe(q - std::floor(q));
      const float a = std::atan2(dy, dx) * 0.95492965f + spoke_phase;
      const float line = 0.4f * stripe(a - std::floor(a)) * smoothstep((r - 4.0f) / 12.0f);

      const float base = std::max(line, ring) * C;
      const Color Kb{0.09f * base, 0.72f * base + 0.015f * C, 0.9f * base + 0.042f * C};
      const float gb = 0.675f * base, cross = 1.275f * line * ring * C;
      const Color Gb{gb * 0.1f + cross * 0.8f, gb * 0.8f + cross * 0.98f, gb * 1.0f + cross * 1.0f};

      float c = 0.06f, b = 0.0f;
      const uint32_t col8 = av & 7u, row8 = aD & 7u;
      // Depth picks the column and angle the row inside 8 x 8 cells; columns 1 to 5 and rows 1 to
      // 7 hold the digit, and the rest is gap. A hash of the cell's high bits picks which digit.
      if (col8 >= 1 && col8 <= 5 && row8 != 0) {
        uint32_t h = (aD >> 3) * 0x8DA6B343u + (av >> 3) * 0x1F1F1F1Fu;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        const uint8_t* digit = tunnel_digits[((h >> 3) ^ (h >> 15)) & 1u];
        if ((digit[row8 - 1] >> (5 - col8)) & 1u) {
          uint32_t D = (aD >> 3) * 0x8DA6B343u + 0xE4E4D1A9u;
          D ^= D >> 15;
          D *= 0x2C1B3C6Du;
          // Per angle column, a hashed value plus depth, taken mod 64, lights w only below 26, so
          // bright runs move along depth; values 0 to 5 also set b.
          const float w = std::max(1.0f - float((((D >> 12) ^ D) + av) & 63u) / 26.0f, 0.0f);
          c = std::clamp(0.34f + 0.66f * w, 0.0f, 1.0f);
          b = w > 0.78f ? 1.0f : 0.0f;
        }
      }
      const float kd = 0.9f * C;
      const Color Kd{kd * (0.1f * c), kd * (0.05f + 0.75f * c), kd * (0.14f + 0.86f * c)};
      const float gd = 0.45f * c * c * C, hd = 0.85f * b * b * C;
      const Color Gd{gd * 0.1f + hd * 0.8f, gd * 0.8f + hd * 0.98f, gd * 1.0f + hd * 1.0f};

      const uint64_t p = uint64_t(i) * canvas.width + uint64_t(j);
      canvas.color[p] = Kb + (Kd - Kb) * fog;
      canvas.glow[p] = canvas.glow[p] + (Gb + (Gd - Gb) * fog);
    }
  }
}
