#pragma once
// The export's terminal cell font: printable ASCII as 10 x 20 cells of 8-bit coverage
// (0 transparent, 255 full), row-major, 200 bytes a glyph, code c at (c - 32) * 200.
// Capitals, digits and ascenders fill rows 4..15; descenders reach below.
#include <cstdint>

constexpr int cell_font_width = 10;
constexpr int cell_font_height = 20;
extern const uint8_t cell_font_10x20[95 * 200];
