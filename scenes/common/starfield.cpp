#include "scenes/common/starfield.h"

#include <cmath>
#include <cstdint>

#include "engine/hash.h"
#include "engine/maths.h"

namespace {

constexpr uint32_t star_count = 140;

// Wraps a raw position into [0, size); the second remainder only matters for negative raw values.
float wrapInto(float raw, float size) {
  float w = std::fmod(raw, size);
  if (raw < 0.0f) w = std::fmod(w + size, size);
  return w;
}

}  // namespace

void drawStarfield(Canvas& canvas, float t) {
  for (uint64_t i = 0; i < canvas.pixel_count; ++i) canvas.color[i] = {0.0f, 0.0f, 0.0f};
  // A remainder by zero would be NaN: an empty canvas just stays cleared.
  if (canvas.width == 0 || canvas.height == 0) return;

  const float w = float(canvas.width);
  const float h = float(canvas.height);
  for (uint32_t i = 0; i < star_count; ++i) {
    const float a = unitHash(7u * i + 3u);
    const float b = unitHash(17u * i + 9u);
    const float c = unitHash(13u * i + 1u);
    const float d = unitHash(29u * i + 5u);
    const float e = unitHash(23u * i + 2u);
    const float f = unitHash(31u * i + 6u);
    const float g = unitHash(37u * i + 4u);

    // The 8W and 8H offsets keep the raw positions positive for any time a scene passes.
    const float x = (1.4f * (2.0f * c - 1.0f) * t + w * a) + 8.0f * w;
    const float y = ((2.0f * d - 1.0f) * t + h * b) + 8.0f * h;
    const float xw = wrapInto(x, w);
    const float yw = wrapInto(y, h);

    const float twinkle = 0.5f + 0.5f * std::sin((0.4f + 1.6f * e) * t + two_pi * f);
    const float v = (0.16f + 0.39f * g) * (0.35f + 0.65f * twinkle);

    // Non-finite positions (a non-finite t) land on no pixel.
    if (!(xw >= 0.0f && xw < w && yw >= 0.0f && yw < h)) continue;
    const int32_t col = int32_t(xw);
    const int32_t row = int32_t(yw);
    if (col < 0 || uint32_t(col) >= canvas.width || row < 0 || uint32_t(row) >= canvas.height) continue;
    canvas.at(uint32_t(col), uint32_t(row)) = {v, v, v};
  }
}
