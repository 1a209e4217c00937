#pragma once
// The 6502 listing of the asm reveal: typed line by line, assembled under a scan bar, then traced
// step by step while a panel of eleven 8x8 cells fills with "HELLO WORLD".
#include <cstdint>
#include <string_view>

#include "engine/canvas.h"

// The whole listing pass at listing time v (beats); nothing for v < 0.
void drawAsmListing(Canvas& canvas, float v);

// Text in the small 5x7 font, characters 6 pixels apart, each glyph row in its own chrome colour
// (white in the middle row); colour is set, 0.18 of it added to glow.
void drawGradientText(Canvas& canvas, std::string_view text, int32_t x, int32_t y);
