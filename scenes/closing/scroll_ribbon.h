#pragma once
// A scroll text laid on a waving, twisting 3D ribbon: every lit glyph pixel becomes a light sprite.
#include <cstdint>
#include <string_view>

#include "engine/canvas.h"
#include "engine/glyph_set.h"

// Fills sprite_list from entry 0 and draws it; s is the scene's seconds, B its beats. Returns the
// number of sprites drawn.
uint32_t drawScrollRibbon(Canvas& canvas, const GlyphSet& set, std::string_view text, float s, float B);
