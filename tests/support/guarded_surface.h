#pragma once
// A Surface whose planes sit inside vectors with sentinel bands on both sides, so a test can tell
// that a routine wrote nothing outside the Surface, in a release build too.
#include <cstdint>
#include <vector>

#include "engine/surface.h"

class GuardedSurface {
 public:
  static constexpr size_t guard = 256;

  // Opaque pixels in a pattern of colours, no glyphs.
  GuardedSurface(uint64_t width, uint64_t height)
      : n_(width * height),
        rgb_(n_ + 2 * guard, sentinel_rgb),
        opacity_(n_ + 2 * guard, sentinel_byte),
        glyphs_(n_ + 2 * guard, sentinel_glyph) {
    surface.width = width;
    surface.height = height;
    surface.rgb = rgb_.data() + guard;
    surface.opacity = opacity_.data() + guard;
    surface.glyphs = glyphs_.data() + guard;
    for (uint64_t i = 0; i < n_; ++i) {
      surface.rgb[i] = {uint8_t(i * 7), uint8_t(i * 13 + 40), uint8_t(200 - i % 150)};
      surface.opacity[i] = 255;
      surface.glyphs[i] = 0;
    }
  }
  GuardedSurface(const GuardedSurface&) = delete;
  GuardedSurface& operator=(const GuardedSurface&) = delete;

  // True when every sentinel is as it was made.
  bool guardsIntact() const {
    for (size_t i = 0; i < guard; ++i) {
      for (size_t k : {i, rgb_.size() - 1 - i}) {
        if (!(rgb_[k] == sentinel_rgb) || opacity_[k] != sentinel_byte || glyphs_[k] != sentinel_glyph)
          return false;
      }
    }
    return true;
  }

  Surface surface;

 private:
  static constexpr Rgb8 sentinel_rgb{0xA5, 0x5A, 0xC3};
  static constexpr uint8_t sentinel_byte = 0xA5;
  static constexpr uint32_t sentinel_glyph = 0xDEADBEEF;

  uint64_t n_;
  std::vector<Rgb8> rgb_;
  std::vector<uint8_t> opacity_;
  std::vector<uint32_t> glyphs_;
};
