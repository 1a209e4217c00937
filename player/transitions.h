#pragma once
// The mixes that join two scenes: the outgoing picture A and the incoming B into the output Canvas.
#include <cstdint>

#include "engine/canvas.h"
#include "player/timeline.h"

// Writes every pixel of out's colour and glow planes and sets out's look; out's mask is left to
// the caller. a, b and out have the same size. n is the smoothed progress (0..1), beat the beats
// since the transition began. Allocates nothing. Kinds 11 to 15 and cut show B.
void mixTransition(TransitionKind kind, Canvas& out, const Canvas& a, const Canvas& b, float n, float beat);

// The 8 x 8 ordered-dither matrix (values 0..63) of the Bayer dissolve and the retro quantizer,
// read as bayer8[row][column].
extern const uint8_t bayer8[8][8];

// The 4 x 4 pixel block hash that decides when each block of the dissolves switches.
uint32_t blockHash(uint32_t x, uint32_t y);
