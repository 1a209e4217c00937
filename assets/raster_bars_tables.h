#pragma once
// Data of the raster bars scene: the home computer's palette, the boot screen's tiles, the copper
// bars' ramps and stages, the ball sprites and the stretch scroller's text and colour bands.
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/color.h"

constexpr Color paletteColor(uint8_t r, uint8_t g, uint8_t b) {
  return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f};
}

// The home computer's palette (the fourteen colours the scene uses).
constexpr Color palette_blue = paletteColor(80, 69, 155);
constexpr Color palette_light_blue = paletteColor(136, 126, 203);
constexpr Color palette_cyan = paletteColor(106, 191, 198);
constexpr Color palette_green = paletteColor(92, 171, 94);
constexpr Color palette_light_green = paletteColor(154, 226, 155);
constexpr Color palette_yellow = paletteColor(201, 212, 135);
constexpr Color palette_orange = paletteColor(161, 104, 60);
constexpr Color palette_brown = paletteColor(109, 84, 18);
constexpr Color palette_red = paletteColor(159, 78, 68);
constexpr Color palette_light_red = paletteColor(203, 126, 117);
constexpr Color palette_purple = paletteColor(160, 87, 163);
constexpr Color palette_dark_grey = paletteColor(98, 98, 98);
constexpr Color palette_grey = paletteColor(137, 137, 137);
constexpr Color palette_light_grey = paletteColor(173, 173, 173);
constexpr Color palette_white = {1.0f, 1.0f, 1.0f};

// The boot screen's colours, rounded as the screen has always shown them.
constexpr Color boot_background = {0.3137f, 0.2706f, 0.6078f};
constexpr Color boot_ink = {0.5333f, 0.4941f, 0.7961f};

// Boot screen tiles: 8 row bytes, top first, bit 7 leftmost.
using TileBitmap = uint8_t[8];
extern const std::string_view boot_tile_chars;  // 32 characters
extern const std::string_view boot_hex_digits;  // 16 characters
extern const TileBitmap heart_bitmap;
extern const TileBitmap block_patterns[12];
constexpr Color heart_pink = {0.97f, 0.42f, 0.68f};

// A colour ramp, outer stop to outer stop around a white centre; black stops draw nothing.
using BarRamp = std::span<const Color>;

extern const BarRamp bar_ramps[6];
extern const BarRamp ramp_blue;
extern const BarRamp ramp_green;
extern const BarRamp ramp_gold;

// One look of the central bar.
struct BarStage {
  BarRamp ramp;
  uint64_t open = 0;  // stops shown at once; 0 = all
  float start_beat = 0;
  float beats = 0;  // length of its opening
  float brightness = 0;
  uint8_t sparkle = 0;  // bit 0: the opening glitters
};

extern const BarStage bar_stages[9];

// Ball frames: 17 x 17 codes (0 nothing, 1 shade, 2 ball colour, 3 highlight).
constexpr uint32_t ball_frame_size = 17;
constexpr uint32_t ball_frame_count = 12;
using BallFrame = uint8_t[ball_frame_size][ball_frame_size];
extern const BallFrame (&ball_frames)[ball_frame_count];
extern const Color ball_colors[8];
constexpr Color ball_shade = {0.15f, 0.14f, 0.3f};
constexpr Color ball_highlight = {0.88f, 0.93f, 1.0f};

// The stretch scroller.
extern const std::string_view scroller_text;  // 130 characters, repeating
extern const uint8_t stretch_profile[23];
extern const Color (&raster_gradient)[40];
constexpr Color band_grey = {0.16f, 0.16f, 0.16f};
