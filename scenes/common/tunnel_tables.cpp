/*
 * Fills the shared tunnel planes once per canvas size. Each grid point's distance and angle from
 * the centre become a depth byte, an angle byte and a squared-ramp shade byte.
 */
#include "scenes/common/tunnel_tables.h"

#include <algorithm>
#include <cmath>

#include "engine/maths.h"

TunnelTables tunnel_tables;

void buildTunnelTables(int32_t w, int32_t h) {
  TunnelTables& t = tunnel_tables;
  if (w == t.cached_width && h == t.cached_height) return;
  if (w > tunnel_max_width || h > tunnel_max_height) return;
  // Non-positive sizes are cached without building, so repeat calls with them return at once.
  if (h <= 0 || w <= 0) {
    t.cached_width = w;
    t.cached_height = h;
    return;
  }
  const int32_t row = 2 * w;
  for (int32_t i = 0; i < 2 * h; ++i) {
    const float dy = float(i - h);
    for (int32_t j = 0; j < row; ++j) {
      const float dx = float(j - w);
      const float r = std::sqrt(dx * dx + dy * dy);
      const int32_t at = i * row + j;
      // Both go through int32 so the negative angles keep their two's complement low byte.
      t.depth[at] = uint8_t(int32_t(std::floor(8192.0f / std::max(r, 1.0f))) & 0xFF);
      t.angle[at] = uint8_t(int32_t(std::round(std::atan2(dy, dx) / pi * 256.0f)) & 0xFF);
      const float m = std::min(r / 44.0f, 1.0f);
      t.shade[at] = uint8_t(int32_t(m * m * 255.0f));
    }
  }
  t.cached_width = w;
  t.cached_height = h;
}
