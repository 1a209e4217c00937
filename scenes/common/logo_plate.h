#pragma once
// Logo plates: a start-up logo picture flashed onto a scene on chosen beats, or used as a mask
// that dims everything but the lit picture for a stretch of beats.
#include <cstdint>
#include <optional>
#include <span>

#include "engine/canvas.h"

struct LogoPlate {
  std::span<const float> pulse_beats;   // flash beats; empty: drawLogoPlate draws nothing
  std::span<const float> window_beats;  // masking window starts; empty: no masking
  float level_norm = 0.655f;            // picture brightness that counts as full
  float y_offset = 0.0f;                // rows below the top of the centred reference band
  std::optional<float> x;               // explicit left edge
  std::optional<float> right_margin;    // without x: gap to the canvas's right edge
  float scale = 1.0f;                   // canvas pixels per picture pixel
  float ref_height = 68.0f;
  float fit_share = 1.0f;  // with fit: share of the largest scale that fits
  float pulse_width = 1.0f;
  float pulse_exponent = 1.5f;
  float tint_amount = 0.15f;
  float dim_amount = 0.75f;  // 0.001 or less: the plate does not darken
  float dim_threshold = 0.55f;
  float contrast = 0.0f;  // 0: lettering lights pure white
  float glow_gain = 0.5f;
  float window_length = 4.0f;
  float window_fade = 1.0f;
  float mask_strength = 1.0f;
  bool fit = false;
  uint8_t orientation = 0;  // low 2 bits: 0 upright, 1 turned counter-clockwise, 2 and 3 clockwise
  bool hidden = false;
  uint8_t slot = 1;  // bit 0: which logo picture
};

struct ImagePlacement {
  uint64_t image_width = 0;
  uint64_t image_height = 0;
  uint64_t placed_width = 0;   // in picture pixels, after turning
  uint64_t placed_height = 0;
  float x = 0.0f;  // canvas column of the left edge
  float y = 0.0f;  // canvas row of the top edge
  float scale = 0.0f;
  uint8_t orientation = 0;
  bool valid = false;  // false: nothing to draw, every other field zero
};

// How we dream's two rows, drawn and dimmed in this order; the second masks all but the logo
// for the window at beat 264.
extern const LogoPlate dream_plates[2];

ImagePlacement placeLogoImage(const LogoPlate& plate, const Canvas& canvas);
// beat is the global beat (seconds x 2.3333333).
void drawLogoPlate(Canvas& canvas, const LogoPlate& plate, float beat);
void dimAroundLogoPlate(Canvas& canvas, const LogoPlate& plate, float beat);
