#pragma once
// The logo outline reveal: a logo picture shown as a glowing neon outline over a scene, opened
// by a wipe front that lets the scene through the letters, throws sparks and pulses on the
// beats. Its shapes come from a signed distance field of the picture, built once for each picture
// a slot holds.
// Main thread only: the fields, the shared coverage mask and the transform's planes carry no lock.
#include <cstdint>

#include "engine/canvas.h"
#include "engine/color.h"

constexpr uint64_t reveal_cell_room = 10240;
constexpr uint64_t reveal_column_room = 160;

struct LogoDistanceField {
  // Inside: distance to the nearest uncovered pixel (at most border distance + 1); outside:
  // minus the distance to the nearest covered pixel. Row by row like the picture.
  float signed_distance[reveal_cell_room];
  float openness[reveal_cell_room];  // 1 - covered share of the 7 x 7 window around the pixel
  Color column_tint[reveal_column_room];  // brightest channel 1; white for an empty column
  bool ready = false;
};

// Where the picture lies on the Canvas this frame.
struct RevealPlacement {
  uint64_t image_width = 0;
  uint64_t image_rows = 0;
  float x = 0.0f;  // canvas position of the picture's top-left corner
  float y = 0.0f;
  float scale = 0.0f;  // canvas pixels per picture pixel
  bool valid = false;
};

struct LogoReveal {
  float start_beat;     // global beat at which the wipe-in front starts
  float wipe_beats;     // 0: complete at once, no soft glow, no sparks
  float wipe_exponent;  // ease of each one-beat step of the front
  float end_beat;       // flash peak; the picture fades back from here
  float flash_rise, flash_fall;
  float mask_strength;  // how far the not-yet-revealed picture is blacked out
  float edge_inner, edge_outer;  // neon falloff in picture pixels inside / outside the outline
  float beat_glow;               // neon left on each beat after the flare
  float neon_color_strength;
  float neon_glow_strength;
  float twinkle_low, twinkle_high;  // openness range over which the neon fades in
  float neon_decay;                 // beats of the flare's decay, taken as at least 0.05
  float twinkle_amount;
  float white_hot;
  float soft_core;  // half width of the whitening under the front
  float soft_whiten;
  float soft_inner_glow, soft_outer_glow;
  float soft_jitter;
  uint32_t spark_count;
  float spark_life;
  float spark_spread;  // canvas pixels per beat of age
  float spark_glow;
  float out_beat;  // wipe-out front start; 0: none
  float out_beats, out_exponent;
  float out_inner, out_outer;
  float out_decay;
  float out_fade;
  float out_lead;
  float out_color_strength;
  float out_soft_gain;
  float out_white_hot;
  float out_glow_factor;
  float restore_beats;
  float flash_white, flash_glow;
  uint32_t slot;  // bit 0
  bool reverse;   // the front runs left to right
};

// How we dream's two reveals: beats 224 to 245, and 266 to 278.01.
extern const LogoReveal logo_reveals[2];

// The slot's field, built on first use and again whenever the slot holds another picture; false
// while the slot's picture is missing or too large.
bool buildLogoDistanceField(uint32_t slot);
// Builds field from a picture of width x rows cells (row by row); false, and field untouched,
// when the picture is empty, has more than 10,240 cells or more than 160 columns. Rewrites the
// shared coverage mask.
bool buildLogoDistanceField(LogoDistanceField& field, uint64_t width, uint64_t rows, const Color* cells);

// Distance of each cell of the shared coverage mask to the nearest cell whose mask bit equals
// mode; out has width x height cells.
void distanceTransform(uint64_t width, uint64_t height, uint8_t mode, float* out);

// One eased step per beat: 0 at u <= 0, 1 at u >= beats.
float revealProgress(float u, float beats, float exponent);
// Beats after the front starts at which it reaches picture column c.
float revealArrival(uint64_t column, uint64_t width, float beats, float exponent, bool reverse);

void drawLogoReveal(Canvas& canvas, const LogoReveal& reveal, float beat);
void addSoftGlow(Canvas& canvas, uint64_t pixel, bool inside, uint32_t cell, uint32_t seed,
                 const LogoReveal& reveal, float offset, float distance, float openness, float gain,
                 float width, float reach);
// Sparks fly only from the covered pixels of field, the placed picture's own.
void drawPathSparks(Canvas& canvas, const RevealPlacement& placement, const LogoDistanceField& field,
                    const LogoReveal& reveal, uint32_t seed, float progress, float length, float exponent,
                    float gain, float sign, float margin, float image_width, float image_height);
