#pragma once
// Small numeric helpers every scene shares; all 32-bit, in the order the effects depend on.
#include <cmath>
#include <cstdint>

#include "engine/color.h"

constexpr float pi = 3.14159265f;
constexpr float two_pi = 6.2831855f;

// 140 beats a minute, in the two forms the scenes use; they are not bit-identical.
constexpr float beats_per_second = 2.3333333f;
constexpr float seconds_per_beat = 0.42857143f;

// x clamped to [0, 1] first, then x*x*(3 - 2x).
inline float smoothstep(float x) {
  x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
  return x * x * (3.0f - 2.0f * x);
}

// x - floor(x), also for negative x.
inline float frac(float x) { return x - std::floor(x); }

// [0, 1]; NaN passes through unchanged.
inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// [0, 1] for a value about to become a pixel level: NaN shows as full intensity rather than
// leaking into the conversion to a byte.
inline float clampPixel(float v) { return std::isnan(v) ? 1.0f : clamp01(v); }

inline Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Color operator-(Color a, Color b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Color operator*(Color c, float k) { return {c.r * k, c.g * k, c.b * k}; }
inline Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Color& operator+=(Color& a, Color b) { return a = a + b; }

// a toward b by w, per channel a + (b - a) * w.
inline Color lerp(Color a, Color b, float w) {
  return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
}

// Rec. 601 luma.
inline float luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// A float to int32 by truncation, held to +-1e9 first so far-off values stay defined; NaN gives 0.
inline int32_t clampToInt32(float v) {
  if (!(v == v)) return 0;
  return int32_t(v < -1.0e9f ? -1.0e9f : (v > 1.0e9f ? 1.0e9f : v));
}
