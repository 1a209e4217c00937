#pragma once
// The ending's backdrop: a cyan tunnel wandering about the screen whose walls stream with the
// digits 0 and 1, drawn from the shared tunnel tables.
#include "engine/canvas.h"

// The two 5 x 7 digits of the wall, seven rows each, bit 4 the leftmost column.
extern const uint8_t tunnel_digits[2][7];

// Overwrites the colour plane and adds to the glow at s seconds into the ending. The tunnel tables
// must already be built for this canvas's size.
void drawDigitTunnel(Canvas& canvas, float s);
