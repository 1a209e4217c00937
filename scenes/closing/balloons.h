#pragma once
// Hot-air balloons of earth + balloons' night: the fifteen that rise from the bottom edge, pushed
// by the city rocket and the firework flashes, and the two large ones that meet amid sparkles.
#include <cstdint>

#include "assets/balloon_tables.h"
#include "engine/canvas.h"

// Output cells of a balloon of this size: ceil(24 size) x ceil(21 size); 0 x 0 when not positive.
struct BalloonGrid {
  int32_t columns, rows;
};
BalloonGrid balloonGrid(float size);

// An opaque balloon centred at (x, y) with a soft halo in the glow plane.
void drawBalloon(Canvas& canvas, Color colour, float x, float y, float size, float alpha, float glow);

// Where a rising balloon is drawn, and how, at scene seconds s and scene beat b; fade is the scene's
// end fade of the fifteen (the pass is skipped once it is 0.001 or less); flash_strength 0 when no
// flash is live.
struct BalloonPose {
  bool drawn;
  float x, y, size, alpha, glow;
};
BalloonPose balloonPose(const BalloonSpec& balloon, float s, float b, float fade, float width, float height,
                        float flash_strength, float flash_x, float flash_y);

// The two large balloons rising to 0.4 of the height, with their sparkles.
void drawLargeBalloons(Canvas& canvas, float s, float b);
