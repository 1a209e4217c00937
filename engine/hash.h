#pragma once
// Small numeric helpers every scene shares; all 32-bit, in the order the effects depend on.
#include <cmath>
#include <cstdint>

// x clamped to [0, 1] first, then x*x*(3 - 2x).
inline float smoothstep(float x) {
  x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
  return x * x * (3.0f - 2.0f * x);
}

// x - floor(x), also for negative x.
inline float frac(float x) { return x - std::floor(x); }

inline uint32_t lowbias32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// [0, 1) from the high 24 bits of the hash.
inline float unitHash(uint32_t s) { return float(lowbias32(s) >> 8) * 0x1p-24f; }

// [0, 1) from the low 24 bits of the hash.
inline float unitHash24(uint32_t s) { return float(lowbias32(s) & 0xFFFFFFu) * 0x1p-24f; }

inline float glintHash(uint32_t s) {
  uint32_t h = s ^ (s >> 15);
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return float(h & 0xFFFFFFu) * 0x1p-24f;
}
