#pragma once
// The night's fireworks of earth + balloons: one row per rocket, in firing order of the table
// (not sorted by beat).
#include <cstdint>

#include "engine/color.h"

struct FireworkEvent {
  float beat;                    // scene beat of the burst
  float x_fraction, y_fraction;  // burst point as fractions of the canvas width and height
  Color color;                   // spark colour
  float size;                    // spark count and energy factor
  float rise;                    // beats from launch to burst
  float flash;                   // strength of the screen flash
  uint8_t from_city;             // 1: launched from the globe's city light while it faces us
  uint8_t slow_tint;             // 1: sparks take 1.05 s instead of 0.11 s to turn from white
};

constexpr uint32_t firework_count = 25;
extern const FireworkEvent firework_events[firework_count];
