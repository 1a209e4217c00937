#pragma once
// The water world of heart in the data: drops falling in time with the beat onto a water line, a
// mirrored and rippled band below it, impact refraction and splashes, the line itself with its
// sparkles, and sparks rising from below. Every pass is a pure function of the local beat b.
#include <cstdint>

#include "engine/canvas.h"

// Rows copied by refractImpacts and drawRippleBand before they rewrite them; both do nothing on a
// Canvas wider than 260 or with more than 112 rows under the line.
constexpr uint32_t water_scratch_width = 260;
constexpr uint32_t water_scratch_rows = 112;
extern Color water_scratch[water_scratch_width * water_scratch_rows];

// How far the line has risen in phase 1: 0 until beat 26, 1 at beat 32, 0 again from there.
float waterRise(float b);
// The water line's row for a Canvas of height H.
float waterLevel(float b, float H);

// Adds color and glow to the four pixels around (x, y) by bilinear weights.
void splatBilinear(Canvas& canvas, Color color, Color glow, float x, float y, float weight);

void drawFallingDrops(Canvas& canvas, float b);
void reflectWaterBand(Canvas& canvas, float b);
// Mirrors the first count entries of sprite_list (already ordered) below the line.
void reflectSprites(Canvas& canvas, float b, uint32_t count);
void refractImpacts(Canvas& canvas, float b);
void drawSplashes(Canvas& canvas, float b);
void drawRippleBand(Canvas& canvas, float b, float level, float strength);
void drawWaterline(Canvas& canvas, float b, float level, float strength);
void drawRisingSparks(Canvas& canvas, float b, float level, float strength);
// Ripple band, waterline and sparks at the level and strength of beat b, when any apply.
void drawWaterOverlays(Canvas& canvas, float b);
