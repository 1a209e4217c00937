#pragma once
// Rows of 0 and 1 digits behind the asm reveal: scrolling and tinted in the interlude, with a light
// band sweeping down them; still and grey behind the listing.
#include <cstdint>

#include "engine/canvas.h"
#include "engine/color.h"

enum class BitRowMode { scrolling, still };

// The band sweeping down the rows, begun on every even beat for 1.15 beats.
struct BitRowSweep {
  bool running = false;
  float y = 0;           // centre row
  float brightness = 0;  // 0.35 .. 1
};
BitRowSweep bitRowSweep(float beats, int32_t height);

// Top of the instruction stream's lane, which dims the rows around it.
int32_t bitRowLaneTop(int32_t height);
// How far row y lies outside the lane (0 inside).
float bitRowLaneDistance(float y, int32_t height);
// Where row y samples the tint ramp at beat `beats`, in [0, 1].
float bitRowRampPosition(float y, int32_t height, float beats);
// The tint ramp at q, divided by its largest channel.
Color bitRowTint(float q);

// seconds: scene seconds; beats: scene beats as seconds / 0.42857143; fade scales everything.
void drawBitRows(Canvas& canvas, float seconds, float beats, float fade, BitRowMode mode);
