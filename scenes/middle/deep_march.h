#pragma once
// The deep's background: a volumetric glow marched through a folded cell fractal, per pixel.
#include <cstdint>

#include "engine/color.h"

// Filled on the scene's stack each frame; the row workers only read it.
struct DeepJob {
  Color* color = nullptr;  // the Canvas's colour plane: written
  uint64_t color_len = 0;
  Color* glow = nullptr;  // the Canvas's glow plane: added to
  uint64_t glow_len = 0;
  int32_t width = 0;
  int32_t height = 0;
  float time = 0.0f;                 // seconds since the scene's start
  float mirror_normal[3] = {0, 0, 0};  // unit normal of the plane every ray is mirrored in
  float gain = 1.0f;
};

// Rows first <= i < end, eight pixels at a time; nothing when first >= end or width <= 0.
// Writes only those rows of color and glow.
void renderDeepRows(const DeepJob& job, uint32_t first, uint32_t end);
// The same picture one pixel at a time (the reference the eight-lane path must match).
void renderDeepRowsOneLane(const DeepJob& job, uint32_t first, uint32_t end);
