#pragma once
// The quiet backdrop of drifting, twinkling grey stars behind the asm reveal and hello world.
#include "engine/canvas.h"

// Clears the colour plane to black and sets 140 single-pixel stars for scene-local time t
// (seconds). Only the colour plane is written; the picture depends on nothing but the canvas size
// and t.
void drawStarfield(Canvas& canvas, float t);
