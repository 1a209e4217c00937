#pragma once
// The copper part of the raster bars scene: two swinging bars whose ramps change on a beat
// schedule, a central bar stepping through its stages, and eight balls swinging around them.
// Every routine is a function of the beat P (and seconds g) since the part began.
#include <cstdint>

#include "assets/raster_bars_tables.h"
#include "engine/canvas.h"

struct RasterBar {
  BarRamp ramp_a;      // opens from the bar's centre
  BarRamp ramp_b;      // the previous look around it
  uint64_t open_a = 0;  // stops of ramp_a shown at once; 0 = all
  uint64_t open_b = 0;
  float progress = 0;    // 0..1, how far ramp_a has opened
  float brightness = 0;  // glow strength
  float cover = 0;       // colour multiplier
  float sparkle = 0;     // > 0: linear opening with a glittering edge
  float wobble = 0;      // outward bulge of the outer rows while opening
  float scroll = 0;      // stop offset of a windowed ramp
};

struct BarMotion {
  float open_time = 0;   // beats since the bar began opening; not drawn while negative
  float row_delay = 0;   // beats between successive rows opening outward
  float open_beats = 0;  // beats a row takes to settle
  float spread = 0;      // pixel rows a row starts displaced by
  float fall = 0;        // 0..1, fade-out and fall-away
};

struct BallFlash {
  float slot_flash = 0;
  float all_flash = 0;
};

// How the boot screen and the balls paint: replace when opaque, else blend by alpha.
inline void paintOver(Color& c, Color ink, float alpha) {
  if (alpha >= 0.999f) {
    c = ink;
  } else {
    c.r = c.r * (1.0f - alpha) + ink.r * alpha;
    c.g = c.g * (1.0f - alpha) + ink.g * alpha;
    c.b = c.b * (1.0f - alpha) + ink.b * alpha;
  }
}

constexpr uint32_t copper_look_pass = 3;
constexpr uint32_t copper_back_pass = 6;
constexpr uint32_t copper_front_pass = 2;

// Look pass: sets the look and clears colour. Back pass: back main bar, then the stage bar.
// Front pass: the front main bar.
void drawCopperBars(Canvas& canvas, uint32_t pass, float g, float P);
// Full-width rows, one ramp stop each, centred on a pixel row.
void drawRasterBar(Canvas& canvas, const RasterBar& bar, const BarMotion& motion, float centre);
// The balls' flashes at P for ball slot 0..7.
BallFlash rasterBarSchedule(float P, uint64_t slot);
// pass bit 0 clear: back pass; set: front pass.
void drawBallSprites(Canvas& canvas, float P, uint32_t pass);
