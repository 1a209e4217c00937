#pragma once
// The night's fireworks: rockets climbing from the globe's rim (one from its city light), hashed
// spark bursts with a ring, a white core and a screen flash. A pure function of the scene beat
// and the canvas size.
#include <cstdint>

#include "assets/firework_tables.h"
#include "engine/canvas.h"

struct FireworkFlash {
  float strength = 0.0f;  // 0 before the first burst
  float x = 0.0f, y = 0.0f;
};

struct RocketPoint {
  float x, y;
};

// The strongest burst of beat b and where it is (the first row that reaches that strength).
FireworkFlash fireworkFlash(float b, uint32_t width, uint32_t height);
// Where event's rocket leaves the globe on a width x height canvas.
RocketPoint fireworkLaunch(const FireworkEvent& event, float width, float height);
void drawFireworks(Canvas& canvas, float b);
// The shake strength of beat b: decaying kicks of every burst so far.
float fireworkShake(float b);
