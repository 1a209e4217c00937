#pragma once
// Relief letters of the asm reveal's title cards: squat capitals cut into tall blocks, edges lit
// or shaded by a point light.
#include <cstdint>

#include "engine/canvas.h"
#include "engine/color.h"

// Character ch of the 6x5 font with its top-left at (x, y); each lit bit is a block one pixel wide
// and four tall. strength scales colour and glow; the light sits at (light_x, light_y).
void drawRevealGlyph(Canvas& canvas, uint8_t ch, int32_t x, int32_t y, Color color, Color glow, float strength,
                     float light_x, float light_y);
