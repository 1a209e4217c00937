#pragma once
// The ending's scroll text on a waving 3D ribbon: every lit "block57" glyph pixel is a light sprite.
#include <cstdint>
#include <string_view>

#include "engine/canvas.h"

extern const std::string_view ending_scroll_text;  // 69 characters

// Fills sprite_list from entry 0 for s2 seconds into the ribbon and draws it; returns the count.
uint32_t drawEndingRibbon(Canvas& canvas, float s2);
