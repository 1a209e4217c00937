/*
 * Lays a Canvas over the middle of two oversized vectors, leaving 64 sentinel-filled Colors at
 * each end of both. guardsIntact rescans those ends, and finite checks every pixel of both planes.
 * Copying is deleted, which also removes the implicit move, because canvas points into this
 * object's own vectors.
 */
#pragma once
// A small Canvas for the letter-card tests: planes inside larger blocks whose outer bands must
// stay as made, so a write past the canvas shows (and ASan sees the blocks' ends).
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/canvas.h"

struct LetterTestCanvas {
  static constexpr size_t guard = 64;
  static constexpr float sentinel = -777.0f;
  std::vector<Color> color, glow;
  Canvas canvas;

  // Only the pixel_count middle entries get the fills; the guard entries keep the sentinel.
  LetterTestCanvas(uint32_t w, uint32_t h, Color fill = {0.3f, 0.2f, 0.4f}, Color glow_fill = {})
      : color(size_t(w) * h + 2 * guard, Color{sentinel, sentinel, sentinel}),
        glow(size_t(w) * h + 2 * guard, Color{sentinel, sentinel, sentinel}) {
    canvas.width = w;
    canvas.height = h;
    canvas.pixel_count = uint64_t(w) * h;
    // Offsetting by guard puts index -1 and index pixel_count into the guard bands.
    canvas.color = color.data() + guard;
    canvas.glow = glow.data() + guard;
    for (uint64_t i = 0; i < canvas.pixel_count; ++i) {
      canvas.color[i] = fill;
      canvas.glow[i] = glow_fill;
    }
  }
  LetterTestCanvas(const LetterTestCanvas&) = delete;

  bool guardsIntact() const {
    for (const std::vector<Color>* v : {&color, &glow})
      for (size_t i = 0; i < guard; ++i)
        for (const Color& c : {(*v)[i], (*v)[v->size() - 1 - i]})
          if (c.r != sentinel || c.g != sentinel || c.b != sentinel) return false;
    return true;
  }
  bool finite() const {
    for (uint64_t i = 0; i < canvas.pixel_count; ++i)
      for (const Color& c : {canvas.color[i], canvas.glow[i]})
        if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b)) return false;
    return true;
  }
  // Callers must keep x below width and y below height; the index is y * width + x.
  Color at(uint32_t x, uint32_t y) const { return canvas.color[size_t(y) * canvas.width + x]; }
  Color glowAt(uint32_t x, uint32_t y) const { return canvas.glow[size_t(y) * canvas.width + x]; }
};

// Compares exactly, component by component, so -0 equals +0 and a NaN never matches.
inline bool sameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
