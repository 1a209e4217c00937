/*
 * Each plane is a vector with guard entries on both sides, and the canvas pointers start guard
 * entries in. A write past either end of a plane therefore lands in a band that the checks compare
 * against its sentinel. The constructor fills the visible part of each plane and then calls
 * rebuildVignette. guardsIntact, planesFinite and holdsOnly are meant to run after the routine
 * under test has drawn. The object owns the storage the canvas points into, so the canvas must not
 * be used after it is destroyed.
 */
#pragma once
// A Canvas whose planes sit inside heap blocks with sentinel bands on both sides, so a test can
// tell that a drawing routine wrote nothing outside the canvas (and ASan sees the blocks' ends).
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/canvas.h"

class GuardedCanvas {
 public:
  static constexpr size_t guard = 256;

  // Members are initialised in declaration order, so n_ is ready before the vectors use it for
  // their sizes.
  GuardedCanvas(uint32_t width, uint32_t height, Color fill = {0.25f, 0.5f, 0.75f},
                Color glow_fill = {0.1f, 0.05f, 0.02f})
      : n_(uint64_t(width) * height),
        color_(n_ + 2 * guard, sentinel()),
        glow_(n_ + 2 * guard, sentinel()),
        scratch_(n_ + 2 * guard, sentinel()),
        mask_(n_ + 2 * guard, 0xA5),
        cols_(width + 2 * guard, sentinel_f),
        rows_(height + 2 * guard, sentinel_f) {
    canvas.pixel_count = n_;
    canvas.width = width;
    canvas.height = height;
    canvas.color = color_.data() + guard;
    canvas.glow = glow_.data() + guard;
    canvas.scratch = scratch_.data() + guard;
    canvas.mask = mask_.data() + guard;
    canvas.vignette_cols = cols_.data() + guard;
    canvas.vignette_rows = rows_.data() + guard;
    // Only the colour, glow and mask planes are filled here; the inside of scratch keeps the
    // sentinel value.
    for (uint64_t i = 0; i < n_; ++i) {
      canvas.color[i] = fill;
      canvas.glow[i] = glow_fill;
      canvas.mask[i] = 0;
    }
    // It takes the whole canvas, so it runs only after every pointer and size above is set.
    rebuildVignette(canvas);
  }
  GuardedCanvas(const GuardedCanvas&) = delete;
  GuardedCanvas& operator=(const GuardedCanvas&) = delete;

  // True when every sentinel is as it was made.
  bool guardsIntact() const {
    // Only the bands are compared, so a stray write inside a plane passes here.
    return colorsIntact(color_) && colorsIntact(glow_) && colorsIntact(scratch_) && bytesIntact(mask_) &&
           floatsIntact(cols_) && floatsIntact(rows_);
  }
  // True when both planes hold finite values only.
  bool planesFinite() const {
    // Scratch and the vignette arrays are not looked at.
    for (uint64_t i = 0; i < n_; ++i) {
      const Color& c = canvas.color[i];
      const Color& g = canvas.glow[i];
      if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(g.r) ||
          !std::isfinite(g.g) || !std::isfinite(g.b))
        return false;
    }
    return true;
  }
  // True when every colour pixel is still fill and every glow pixel glow_fill.
  bool holdsOnly(Color fill, Color glow_fill) const {
    for (uint64_t i = 0; i < n_; ++i) {
      const Color& c = canvas.color[i];
      const Color& g = canvas.glow[i];
      if (c.r != fill.r || c.g != fill.g || c.b != fill.b || g.r != glow_fill.r || g.g != glow_fill.g ||
          g.b != glow_fill.b)
        return false;
    }
    return true;
  }
  // There is no bounds check: x must be below width and y below height.
  Color at(uint32_t x, uint32_t y) const { return canvas.color[uint64_t(y) * canvas.width + x]; }
  Color glowAt(uint32_t x, uint32_t y) const { return canvas.glow[uint64_t(y) * canvas.width + x]; }

  Canvas canvas;

 private:
  static constexpr float sentinel_f = -12345.0f;
  static Color sentinel() { return {sentinel_f, sentinel_f, sentinel_f}; }
  static bool same(const Color& c) { return c.r == sentinel_f && c.g == sentinel_f && c.b == sentinel_f; }
  bool colorsIntact(const std::vector<Color>& v) const {
    // For a 1 x 1 canvas the vector holds 513 entries, so indices 0..255 and 257..512 are checked
    // and only 256 is the pixel.
    for (size_t i = 0; i < guard; ++i)
      if (!same(v[i]) || !same(v[v.size() - 1 - i])) return false;
    return true;
  }
  bool bytesIntact(const std::vector<uint8_t>& v) const {
    for (size_t i = 0; i < guard; ++i)
      if (v[i] != 0xA5 || v[v.size() - 1 - i] != 0xA5) return false;
    return true;
  }
  bool floatsIntact(const std::vector<float>& v) const {
    for (size_t i = 0; i < guard; ++i)
      if (v[i] != sentinel_f || v[v.size() - 1 - i] != sentinel_f) return false;
    return true;
  }

  // This must stay declared before the vectors, whose initialisers read it.
  uint64_t n_;
  std::vector<Color> color_, glow_, scratch_;
  std::vector<uint8_t> mask_;
  std::vector<float> cols_, rows_;
};

inline bool sameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
