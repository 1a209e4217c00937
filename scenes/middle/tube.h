#pragma once
// A ray-marched winding tube whose wall is tiled with glowing cells that flash binary digits,
// with rings of light running toward the camera. The scene fills one TubeJob per frame and has
// renderTubeRows draw it in row bands on the row workers.
#include <cstdint>
#include <string_view>

#include "engine/canvas.h"

// One colour scheme of the tube.
struct TubePreset {
  std::string_view name;
  Color wall_dark;    // wall of an unlit cell
  Color wall_light;   // wall of a fully lit cell
  Color sector_line;  // lines between angular sectors
  Color ring_line;    // lines between rings of cells
  Color crossing;     // where the two kinds of line cross
  Color light_a;      // light rings, first colour; ring lines of every eighth ring
  Color light_b;      // light rings, second colour
  Color accent;       // tint of every eighth ring and of ambient light
  Color fog;          // gathered per unit of march
  Color data;         // digit colour when the job carries none
  float glow_gain;
  float glow_decay, scanline, vignette;
};

extern const TubePreset heartbeat_tube_preset;

// Everything the row workers read; filled on the calling thread before any worker starts.
struct TubeJob {
  Color* glow;  // the Canvas's planes; a band writes only its own rows
  Color* color;
  const TubePreset* preset;
  float roll_sin;
  float light_band;
  float row_z[3];
  float roll_cos;
  float row_x[3];
  float center[2];
  float height_f;
  float fov;
  float radius;
  float beat;
  int32_t width;
  float light;
  float row_y[3];
  float near_glow;
  float ambient;
  float origin[3];
  int32_t height;
  float light_z;
  float path_scale;
  float light_falloff;
  float cell_length;
  float fog_density;
  float far;
  uint32_t max_steps;
  float wall_light_gain;
  float end_glow;
  Color end_color;
  float data_pulse;
  float data_speed;
  float data_sync;
  float data_wave;
  Color data_color;
  bool data_color_set;
  float data_glow;
  uint32_t data_modulus;
  float glyph_scale;
  float data_blend;
  float edge_gain;
  Color love_color;
  bool love_enabled;
  float love_amount;
  float fade_amount;
  Color fade_color;
};

// The scene's values the job is built from, at local seconds l (u = local beats - 32).
struct TubeEnvelopes {
  float bz;  // tube beats
  float k;   // a short flash every two tube beats
  float g;
  float s2, s4, s6, s8, s12, s19, s24, s28, s30, f30;
};

TubeEnvelopes tubeEnvelopes(float l);
TubeJob makeTubeJob(Canvas& canvas, float l, const TubeEnvelopes& e);

// Renders rows [first, end) eight pixels at a time; a RowRenderer for renderRowsInParallel.
void renderTubeRows(const void* job, uint32_t first, uint32_t end);
// The same rows one pixel at a time: the same bits, for checking the lanes.
void renderTubeRowsOneLane(const void* job, uint32_t first, uint32_t end);
