#pragma once
// Effects several opening scenes draw with: the plasma backdrop of plasma + heart, which the
// love-letter scroll draws again under its texts, with the logo plates both scenes flash.
#include "engine/canvas.h"
#include "scenes/common/logo_plate.h"

struct PlasmaPalette {
  const char* name;
  Color stops[5];  // from the plasma's low to its high values
  float highlight_glow;
  float contour_glow;
  Color contour_color;
  float scanline;
  float vignette;
};

struct PlasmaPreset {
  const PlasmaPalette* palette;
  float base_zoom;
  float zoom_amp;
  float zoom_rate;
  float spin_rate;
  float wobble1_amp, wobble1_rate;
  float wobble2_amp, wobble2_rate;
  float glow_decay;
};

extern const PlasmaPalette plasma_palettes[4];
// Shown in this order, 11 seconds each, then from the start again.
extern const PlasmaPreset plasma_presets[5];

// The three plates of plasma + heart and the love-letter scroll, in call order.
extern const LogoPlate plasma_plates[3];

// Canvases with more pixels than this skip the lens and ring displacement.
constexpr uint64_t refract_room = 65536;

// Overwrites color, adds glow, and sets the Canvas's glow decay, scanline and vignette.
void drawPlasma(Canvas& canvas, float t);
// Two drifting lenses, then shock rings rising from the heart's path on the kicks.
void refractLensesAndRings(Canvas& canvas, float t);
// Striped bands closing the top and bottom beyond the 68-row picture band.
void drawLetterbox(Canvas& canvas, float beats);
// A tick toward pale blue on every beat, with accent flashes.
void setBeatFlash(Canvas& canvas, float t);
