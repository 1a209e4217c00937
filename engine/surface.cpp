/*
 * Creates and frees Surfaces, whose three per-pixel arrays come from one caller-supplied
 * Allocator, and composites several Surfaces into a target. Compositing orders the sources front
 * to back by z and paints each target pixel at most once. Opacity 1 in the target marks a painted
 * pixel, so the target must start cleared to some other opacity.
 */
#include "engine/surface.h"

#include <algorithm>
#include <array>

Result<Surface*> createSurface(Allocator& allocator, uint64_t width, uint64_t height, Rgb8 fill) {
  uint64_t n = 0;
  // A width * height that does not fit 64 bits is reported as OutOfMemory.
  if (__builtin_mul_overflow(width, height, &n)) return Error::OutOfMemory;
  Surface* s = allocator.create<Surface>();
  if (!s) return Error::OutOfMemory;
  s->rgb = allocator.allocArray<Rgb8>(n);
  if (!s->rgb) {
    // On each failure the arrays made so far are released before the Surface itself.
    allocator.destroy(s);
    return Error::OutOfMemory;
  }
  s->opacity = allocator.allocArray<uint8_t>(n);
  if (!s->opacity) {
    allocator.release(s->rgb);
    allocator.destroy(s);
    return Error::OutOfMemory;
  }
  s->glyphs = allocator.allocArray<uint32_t>(n);
  if (!s->glyphs) {
    allocator.release(s->opacity);
    allocator.release(s->rgb);
    allocator.destroy(s);
    return Error::OutOfMemory;
  }
  s->width = width;
  s->height = height;
  std::fill_n(s->rgb, n, fill);
  // New pixels are opaque (255) and have no glyphs.
  std::fill_n(s->opacity, n, uint8_t(255));
  std::fill_n(s->glyphs, n, 0u);
  return s;
}

void destroySurface(Surface* surface, Allocator& allocator) {
  if (!surface) return;
  allocator.release(surface->rgb);
  allocator.release(surface->opacity);
  allocator.release(surface->glyphs);
  allocator.destroy(surface);
}

namespace {

void paint(const Surface& s, Surface& target) {
  // The source columns [sx0, sx1) and rows [sy0, sy1) that land inside the target. Example: x = -3
  // and width 10 on a target 5 wide give columns 3 to 7, which land on target columns 0 to 4.
  int64_t sx0 = std::max<int64_t>(0, -int64_t(s.x));
  int64_t sx1 = std::min<int64_t>(int64_t(s.width), int64_t(target.width) - s.x);
  int64_t sy0 = std::max<int64_t>(0, -int64_t(s.y));
  int64_t sy1 = std::min<int64_t>(int64_t(s.height), int64_t(target.height) - s.y);
  if (sx0 >= sx1 || sy0 >= sy1) return;
  for (int64_t sy = sy0; sy < sy1; ++sy) {
    int64_t ty = s.y + sy;
    if (ty < 0 || ty >= int64_t(target.height)) continue;
    uint64_t src_row = uint64_t(sy) * s.width;
    uint64_t dst_row = uint64_t(ty) * target.width;
    for (int64_t sx = sx0; sx < sx1; ++sx) {
      uint64_t si = src_row + uint64_t(sx);
      // Transparent source pixels leave the target as it is.
      if (s.opacity[si] == 0) continue;
      int64_t tx = s.x + sx;
      if (tx < 0 || tx >= int64_t(target.width)) continue;
      uint64_t ti = dst_row + uint64_t(tx);
      // Already painted by a Surface earlier in the order, which is in front, so that pixel stays.
      if (target.opacity[ti] == 1) continue;
      target.rgb[ti] = s.rgb[si];
      target.opacity[ti] = 1;
      // Only the 21 glyph bits are kept.
      target.glyphs[ti] = s.glyphs[si] & glyph_mask;
    }
  }
}

}  // namespace

void compositeSurfaces(Surface* const* surfaces, uint64_t count, Surface& target) {
  uint64_t n = std::min(count, max_surfaces);
  if (n == 0) return;
  // Indices up to 2047 fit uint16_t.
  std::array<uint16_t, max_surfaces> order;
  for (uint64_t i = 0; i < n; ++i) order[i] = uint16_t(i);
  bool mixed_z = false;
  // Sorting happens only when the z values differ; otherwise the given order stands.
  if (count != 1)
    for (uint64_t i = 1; i < n; ++i) mixed_z |= surfaces[i]->z != surfaces[0]->z;
  if (mixed_z) {
    // Stable insertion sort by z descending: std::stable_sort may allocate a buffer.
    for (uint64_t i = 1; i < n; ++i) {
      uint16_t v = order[i];
      uint64_t j = i;
      // Shifts while the earlier entry's z is lower, so higher z comes first and equal z keep
      // their order. Example: z of 0, 5, 5 gives the order 1, 2, 0.
      for (; j > 0 && surfaces[order[j - 1]]->z < surfaces[v]->z; --j) order[j] = order[j - 1];
      order[j] = v;
    }
  }
  for (uint64_t i = 0; i < n; ++i) {
    const Surface& s = *surfaces[order[i]];
    // Such a Surface lies wholly left of or above the target, so it has nothing to paint.
    if (s.x < -int64_t(s.width) || s.y < -int64_t(s.height)) continue;
    paint(s, target);
  }
}
