#pragma once
// The hot-air balloons of earth + balloons' night: the fifteen rising balloons, their palette and
// the 24 x 21 bitmap every balloon is drawn from.
#include <cstdint>

#include "engine/color.h"

struct BalloonSpec {
  uint64_t palette_index;  // taken modulo 6
  float start;             // night seconds at which the balloon leaves the bottom edge
  float x_fraction;        // of the canvas width
  float nearness;          // 0 far .. 1 near
  float sway;              // pixels
  float sway_rate;         // radians per second
  float phase;             // radians
};

constexpr uint32_t balloon_count = 15;
extern const BalloonSpec balloon_specs[balloon_count];
extern const Color balloon_palette[6];
constexpr Color large_balloon_left{0.22f, 0.85f, 1.0f};
constexpr Color large_balloon_right{1.0f, 0.22f, 0.52f};

// 21 rows of 24 bits, bit 23 the leftmost column: envelope rows 0-10, ropes 11-16, basket 17-20.
// The envelope carries a small heart of clear pixels in rows 3-7, columns 10-14.
constexpr uint32_t balloon_rows = 21;
constexpr uint32_t balloon_columns = 24;
extern const uint32_t balloon_bitmap[balloon_rows];
