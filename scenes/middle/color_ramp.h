#pragma once
// Looks a colour up in a ramp of stops: linear between neighbours, flat beyond the ends.
#include "assets/asm_reveal_tables.h"
#include "engine/color.h"

// The first stop at or above p and its predecessor give the segment; a segment of 1e-6 or less
// gives the upper colour, below the first stop the first colour, above the last (or NaN) the
// last colour.
Color rampColor(const ColorRamp& ramp, float p);
