#pragma once
// The integer hashes scenes draw their random values from.
#include <cstdint>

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
