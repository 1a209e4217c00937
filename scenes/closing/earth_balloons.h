#pragma once
// Earth + balloons: by day the globe slides away, the camera flies through the particle cloud
// while the greetings type themselves in, and chrome captions close the day under light shafts;
// by night stars, the globe, rising balloons, fireworks and the two large balloons.
#include "engine/canvas.h"

inline constexpr float earth_balloons_start = 224.57142639f;  // demo seconds, global beat 524

// A: the globe's fade at the very end; B: the fifteen balloons' fade.
struct EarthFades {
  float A, B;
};
EarthFades earthFades(float b);

// Every pass of the scene at scene seconds s and scene beats b.
void renderEarthBalloonsBody(Canvas& canvas, float s, float b, float A, float B);
