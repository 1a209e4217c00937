#pragma once
// The daytime backdrop of earth + balloons: a camera flies along a winding path through a particle
// cloud, each particle leaving a short streak in a persistent trail grid that is laid over the
// canvas as grey light. The flight runs in fixed 1/60 s steps from the scene start, so a scene time
// gives the same picture at any frame rate; its state lives in static storage and is rebuilt for a
// new canvas size or replayed from the start when time runs back.
#include <cstdint>

#include "assets/fly_through_tables.h"
#include "engine/canvas.h"

// xoshiro256++, seeded through SplitMix64.
struct Xoshiro256 {
  uint64_t s[4];
};
Xoshiro256 seedXoshiro256(uint64_t seed);
uint64_t nextXoshiro256(Xoshiro256& rng);
// A uniform float in [0, 1): the exponent from the leading zeros of the output (with further
// outputs for very small values), the mantissa from its low 23 bits.
float drawUnitFloat(Xoshiro256& rng);

// The scheduled flight speed at scene beat q.
float flyThroughSpeed(float q);

// Light saturates toward 1: cell + (1 - cell) x min(w, 1), only for w > 0.0004.
void putTrailLight(float& cell, float w);

// The largest canvas the trail grid holds.
constexpr uint64_t fly_through_max_pixels = 25088;

// A look at the static state, for tests.
struct FlyThroughView {
  bool valid;
  uint32_t width, height;  // the size the state was built for
  int64_t last_step;       // -1 before the first step
  const float* trail;      // width x height values
};
FlyThroughView flyThroughView();

// Brings the flight up to the step of scene_seconds and draws the trails, scaled by day.
// Canvases of more than fly_through_max_pixels are left alone.
void updateFlyThrough(Canvas& canvas, float scene_seconds, float day);
