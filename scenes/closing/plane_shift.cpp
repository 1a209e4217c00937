#include "scenes/closing/plane_shift.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

ShakeOffset shakeOffset(float S, float b) {
  if (!(S >= 0.3f)) return {0, 0};
  const float dx = std::round(std::sin(39.7f * b) * S);
  const float dy = std::round(std::sin(52.3f * b + 1.7f) * S * 0.65f);
  // A shake this wide would clear the planes anyway.
  return {int32_t(std::clamp(dx, -1e6f, 1e6f)), int32_t(std::clamp(dy, -1e6f, 1e6f))};
}

void shiftPlane(Color* plane, uint64_t length, uint32_t width, uint32_t height, int32_t dx, int32_t dy) {
  if (std::abs(int64_t(dx)) >= int64_t(width) || std::abs(int64_t(dy)) >= int64_t(height)) {
    std::fill_n(plane, length, Color{});
    return;
  }
  if (dx == 0 && dy == 0) return;
  const int64_t W = width, H = height;
  // Walk away from the direction of travel so no source is overwritten before it is read.
  for (int64_t k = 0; k < H; ++k) {
    const int64_t y = dy > 0 ? H - 1 - k : k;
    const int64_t sy = y - dy;
    for (int64_t m = 0; m < W; ++m) {
      const int64_t x = dx > 0 ? W - 1 - m : m;
      const int64_t sx = x - dx;
      const uint64_t to = uint64_t(y * W + x);
      if (to >= length) continue;
      const bool inside = sx >= 0 && sx < W && sy >= 0 && sy < H && uint64_t(sy * W + sx) < length;
      plane[to] = inside ? plane[uint64_t(sy * W + sx)] : Color{};
    }
  }
}
