#pragma once
// The raster bars scene's own drawing helpers, beside its entry in scenes.h.
#include <cstdint>
#include <string_view>

#include "engine/canvas.h"

// The first `length` characters of text in font_8x8 at twice its size on the boot screen: character
// i at x = 15 + 16 i. Characters without a glyph keep their place. Colour is set to the boot ink
// at alpha >= 0.999, else blended by alpha; glow gains ink * 0.18 * alpha.
void drawBootScreenText(Canvas& canvas, std::string_view text, uint32_t length, int32_t y,
                        float alpha);

// An 8x8 bitmap (8 row bytes, bit 7 leftmost) as 2x2 blocks with its top-left at (x, y); a block is
// drawn where the bit differs from invert. Blocks are clipped pixel by pixel, never shifted.
void drawGlyph2x(Canvas& canvas, int32_t x, int32_t y, const uint8_t bitmap[8], Color color,
                 bool invert, float alpha, float glow_gain);
