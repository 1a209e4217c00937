#pragma once
// The height field and the path of the landscape flight: pure functions of the params and the
// coordinates, so every frame's valley is the same whenever it is drawn.
#include <cstdint>

#include "scenes/closing/landscape.h"

struct RidgeContext {
  LandscapeParams params;
  float half_width = 0;  // lateral offset of the outermost grid column
  float camera_z = 0;
  float time = 0;        // beats
};

// [0, 1); 0 for 0.
float hash01(uint32_t h);
// Smooth 2D value noise in [0, 1); lattice points give their own hash value exactly.
float valueNoise(float x, float y);
// Weighted mean of up to five octaves; 0 with no octaves.
float fbmValueNoise(const LandscapeParams& p, float x, float y);
// Vertical undulation of the whole valley at distance z.
float ridgeWave(const LandscapeParams& p, float z);
// Lateral winding of the whole valley at distance z, and its second derivative.
float valleySway(const LandscapeParams& p, float z);
float valleySwayCurvature(const LandscapeParams& p, float z);
// Height above the valley's base at lateral offset x from the centre line.
float ridgeProfile(const RidgeContext& ctx, float x, float z);
