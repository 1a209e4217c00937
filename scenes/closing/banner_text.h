#pragma once
// Hello world's big drawing pieces: a large word in the 8 x 11 font with a wave and a slanted
// light sweep, a burst of small glowing hearts, and a horizontal scan beam with running sparks.
// None keeps state: each picture is a function of the arguments.
#include <cstdint>
#include <string_view>

#include "engine/canvas.h"
#include "engine/color.h"

// Built by the caller each frame; strength 0 or less (with sweep_x -1e9) switches it off.
struct BannerHighlight {
  float sweep_x;   // horizontal position of the light band, pixels
  float sweep_y;   // reference row of the band
  float strength;
};

struct BurstParams {
  uint32_t seed;
  float intensity;  // the burst has trunc(96 intensity) sparks, at most 96
  float speed;      // factor of every spark's speed
};

// style's low two bits: 0 solid, 1 outline (interior bits skipped), 2 two-tone (interior bits in
// colour_b / glow_b), 3 solid. Block colours are set, glows added, clipped to the canvas.
void drawBannerText(Canvas& canvas, std::string_view text, Color color_a, Color glow_a, uint8_t style, float y,
                    float scale, float x_offset, float wave_time, float wave_phase, float wave_amount,
                    Color color_b, Color glow_b, const BannerHighlight& highlight);

// Number of sparks of a burst.
uint32_t burstSparkCount(const BurstParams& params);
// Flight direction of spark i in radians: slot i of 96 around the circle, jittered by +-0.45.
float burstSparkDirection(const BurstParams& params, uint32_t i);

// One pass of a burst at age seconds: only the big sparks (big_pass) or only the small ones.
// Nothing before age 0 or after 1.79 s.
void drawFireworkBurst(Canvas& canvas, bool big_pass, const BurstParams& params, float age, float centre_x,
                       float centre_y);

// A beam at the fractional row y, shared between floor(y) and the row below, with four sparks
// that run out from the middle as travel goes from 0 to 1. intensity 0.003 or less draws nothing.
void drawScanBeam(Canvas& canvas, Color color, uint32_t seed, float y, float intensity, float travel);
