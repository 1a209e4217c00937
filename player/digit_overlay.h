#pragma once
// The digit overlay: from beat 308 to 352 the screen cells inside a moving shape turn into '0'
// and '1' characters lit by the picture under them. Runs on the screen Surface after compositing.
#include "engine/surface.h"

void drawBinaryOverlay(Surface& surface, float t);

// The parameters heartRadius reads; the overlay fills them each frame.
struct HeartPulseShape {
  float scale = 15.0f;
  float pulse_amount = 0.0f;
  float pulse_period = 12.0f;
  float beat_pop = 0.12f;
  float wobble_amount = 0.14f;
  float wobble_period = 8.0f;
  float size = 1.0f;
};

// Radius of the pulsing heart at angle (y axis down: upright heart, tip at the bottom).
float heartRadius(const HeartPulseShape& shape, float t, float angle);
// Squared distance in bitmap units from (u, v) to the outline of the 16 x 8 "01" bitmap.
float binaryOutlineDistance(float u, float v);
