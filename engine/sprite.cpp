#include "engine/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Sprite sprite_list[max_sprites];

namespace {

Sprite sort_scratch[max_sprites];

// Depth as an integer key with a total order: NaN sorts as the farthest, -0 as +0.
int64_t depthKey(float d) {
  if (std::isnan(d)) return INT64_MAX;
  if (d == 0.0f) d = 0.0f;
  int32_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits < 0 ? -int64_t(bits & 0x7fffffff) : int64_t(bits);
}

// The footprint's bounds on one axis, cut to [0, limit); false when nothing is left or a bound is
// not finite.
bool footprint(float centre, float half, uint32_t limit, int32_t& lo, int32_t& hi) {
  const float a = std::floor(centre - half);
  const float b = std::floor(centre + half);
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  // Clamped before converting, so huge bounds stay defined; a clamped bound is off the canvas.
  const float far = float(limit) + 2.0f;
  const int32_t l = int32_t(std::clamp(a, -2.0f, far));
  int32_t h = int32_t(std::clamp(b, -2.0f, far));
  if (h <= l) h = l + 1;
  lo = std::max(l, 0);
  hi = std::min(h, int32_t(limit) - 1);
  return lo <= hi;
}

}  // namespace

void appendSprite(uint32_t& count, const Sprite& s) {
  if (count < max_sprites) sprite_list[count++] = s;
}

void orderSpriteList(uint32_t count) {
  if (count > max_sprites) count = max_sprites;
  // Merge sort into a static scratch array: std::stable_sort would take its buffer from the heap.
  Sprite* src = sprite_list;
  Sprite* dst = sort_scratch;
  for (uint32_t width = 1; width < count; width *= 2) {
    for (uint32_t lo = 0; lo < count; lo += 2 * width) {
      const uint32_t mid = std::min(lo + width, count), hi = std::min(lo + 2 * width, count);
      uint32_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        // Farther first; on equal depth the left (earlier) entry keeps its place.
        dst[k++] = depthKey(src[j].depth) > depthKey(src[i].depth) ? src[j++] : src[i++];
      }
      while (i < mid) dst[k++] = src[i++];
      while (j < hi) dst[k++] = src[j++];
    }
    std::swap(src, dst);
  }
  if (src != sprite_list) std::copy(src, src + count, sprite_list);
}

void drawSprite(Canvas& canvas, const Sprite& s, float a) {
  if (std::isnan(a)) return;
  const float half = 0.5f * s.size;
  int32_t x0, x1, y0, y1;
  if (!footprint(s.x, half, canvas.width, x0, x1)) return;
  if (!footprint(s.y, half, canvas.height, y0, y1)) return;
  float k = s.size * s.size;
  k = std::isnan(k) ? 1.0f : std::max(std::min(k, 1.0f), 0.25f);
  const Color target{s.color.r * k, s.color.g * k, s.color.b * k};
  const Color glow_add{(s.glow.r * k) * a, (s.glow.g * k) * a, (s.glow.b * k) * a};
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      Color& c = canvas.at(uint32_t(x), uint32_t(y));
      if (a >= 1.0f) {
        c = target;
      } else {
        c = {c.r + (target.r - c.r) * a, c.g + (target.g - c.g) * a, c.b + (target.b - c.b) * a};
      }
      Color& g = canvas.glowAt(uint32_t(x), uint32_t(y));
      g = {g.r + glow_add.r, g.g + glow_add.g, g.b + glow_add.b};
    }
  }
}

void drawSpriteList(Canvas& canvas, uint32_t count) {
  if (count > max_sprites) count = max_sprites;
  orderSpriteList(count);
  for (uint32_t i = 0; i < count; ++i) drawSprite(canvas, sprite_list[i], sprite_list[i].opacity);
}
