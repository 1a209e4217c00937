#pragma once
// The firework screen shake: whole planes moved by a few pixels, in place.
#include <cstdint>

#include "engine/color.h"

struct ShakeOffset {
  int32_t dx, dy;
};
// The offset of a shake of strength S at scene beat b; none below 0.3.
ShakeOffset shakeOffset(float S, float b);

// New pixel (x, y) = old (x - dx, y - dy), zero where that lies outside; a shift by the full width
// or height clears all length elements.
void shiftPlane(Color* plane, uint64_t length, uint32_t width, uint32_t height, int32_t dx, int32_t dy);
