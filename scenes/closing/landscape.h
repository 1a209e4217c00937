#pragma once
// The glowing wire-frame valley flight that the together scene draws and the ending carries on
// with the same clock: a grid of terrain points projected through a banking camera, joined by
// anti-aliased lines, with skyline haze, peak sparkles and comets on the road.
#include <cstddef>
#include <cstdint>

#include "engine/canvas.h"

// Filled field by field on the caller's stack each frame; see fillTogetherLandscape and
// fillEndingLandscape for the two looks.
struct LandscapeParams {
  uint64_t depth_line_every = 0;  // along-flight line at every column whose lane is a multiple (0: none)
  uint64_t noise_octaves = 0;     // at most 5 are used
  uint64_t road_columns = 0;      // equally spaced columns each side of the centre (0 counts as 1)
  uint64_t outer_columns = 0;     // further columns, spaced wider and wider
  uint64_t comet_trail_steps = 0;
  uint64_t row_count = 0;         // at most 64 are used
  float fog_exponent = 0;
  float occluded_weight = 0;      // brightness of what lies below a nearer ridge (0 hides it)
  float travel_offset = 0;
  float row_spacing = 0;
  float near_clip = 0;
  float eye_height = 0;
  float eye_offset_x = 0;
  float look_ahead = 0;
  float look_height_factor = 0;
  float sway_amp_a = 0;
  float sway_period_a = 0;
  float sway_amp_b = 0;
  float sway_period_b = 0;
  float bank_gain = 0;            // degrees per unit of the sway's second derivative
  float bank_limit_deg = 0;
  float road_width = 0;
  float floor_half_width = 0;
  float wall_width = 0;
  float mountain_height = 0;
  float flank_boost = 0;
  float flank_peak_share = 0;
  float edge_falloff = 0;
  float noise_scale_x = 0;
  float noise_scale_z = 0;
  float ridge_mix = 0;
  float noise_power = 0;
  float wave_amp = 0;
  float wave_period = 0;
  float floor_bumps = 0;
  float column_growth = 0;
  float focal_share = 0;
  float line_gain = 0;
  float line_halo = 0;            // 0.002 or less: no halo pixels
  Color near_color;
  Color far_color;
  float fog_distance = 0;
  float horizon_share = 0;
  float fade_distance = 0;
  float fog_floor = 0;
  float line_glow = 0;
  float rows_per_beat = 0;
  float fill_gain = 0;            // 0: no ground fill
  float glow_exponent = 0;
  float fill_from = 0;
  float fill_to = 0;
  float glow_decay_override = 0;  // above 0 sets the Canvas's glow_decay
  float bottom_dim = 0;
  float bottom_dim_from = 0;
  float bottom_dim_to = 0;
  float side_dim = 0;
  float side_dim_from = 0;
  float side_dim_to = 0;
  Color tint_color;
  float tint_amount = 0;          // 0.001 or less: no tint
  float edge_line_gain = 0;
  float road_line_gain = 0;
  float bounce = 0;
  float pulse_period = 0;         // 0 or less: no bounce, steady sparkles
  float pulse_decay = 0;
  float pulse_speed = 0;          // 0: the pulse is everywhere at once
  float bounce_height_share = 0;
  float sparkle_gain = 0;
  float sparkle_height_share = 0;
  Color sparkle_color;
  float skyline_gain = 0;
  float skyline_falloff = 0;
  float skyline_color_share = 0;
  Color skyline_color;
  float comet_interval = 0;
  float comet_life = 0;
  float comet_distance = 0;
  float view_height = 0;          // pixels; the view sits on the Canvas's bottom edge
  float comet_spacing = 0;
  float comet_edge_chance = 0;
  float comet_gain = 0;
  float comet_glow = 0;
  Color comet_color;
  Color comet_core_color;
  float intensity = 0;
  uint32_t seed = 0;
  uint8_t clear_first = 0;        // non-zero: the color plane is blacked first
};

// The together scene's look at time (beats since that scene's start).
void fillTogetherLandscape(LandscapeParams& p, float time);
// The ending's tinted, half-screen look; fade runs from 1 to 0 over the ending's first beats.
void fillEndingLandscape(LandscapeParams& p, float time, float fade);

constexpr uint32_t landscape_max_width = 640;
constexpr uint32_t landscape_max_rows = 64;
constexpr uint32_t landscape_max_side = 20;
constexpr uint32_t landscape_max_columns = 2 * landscape_max_side + 1;
constexpr uint32_t landscape_factor_rows = 256;

// The lateral grid: n columns a side, road edges at n +- e, centre column n.
struct LandscapeColumns {
  uint32_t n = 0, e = 0;
  float d[landscape_max_side + 1] = {};  // offsets from the centre, d[0] = 0
  float x[landscape_max_columns] = {};   // 2n + 1 lateral offsets, left to right
  float half_width = 0;
};
LandscapeColumns landscapeColumns(const LandscapeParams& p);

struct LandscapePoint {
  float x = 0, y = 0;    // Canvas pixels, y downward
  float distance = 0;    // from the camera
  float shade = 0;       // fog times far fade, 0..1
  float height = 0;      // terrain height, kept for invalid points too
  uint32_t flags = 0;    // bit 0: in front of the camera and projected
};

// Built once per call and passed to the line and dot routines.
struct LandscapeDrawState {
  Canvas* canvas = nullptr;
  float top[landscape_max_width];         // highest ridge line drawn so far, 1e9 where none
  float row_factor[landscape_factor_rows];
  float col_factor[landscape_max_width];
  LandscapeParams params;
  int32_t width = 0, height = 0;
};

// Sets the factors from the params and every top to 1e9. The Canvas must be 1..640 wide.
void initLandscapeDrawState(LandscapeDrawState& state, Canvas& canvas, const LandscapeParams& p);

struct LineStyle {
  Color color_a;       // explicit 0: only r is read, as a gain on the shaded colour
  Color color_b;
  float glow = 0;
  uint8_t is_explicit = 0;  // 1: the colour runs from color_a to color_b
};

void drawLandscape(Canvas& canvas, const LandscapeParams& params, float time);

// Per Canvas column (width entries each): the polyline's smallest y there and the shade and
// height interpolated at it; top is 1e9 where the polyline does not reach.
void polylineToColumnTop(const LandscapePoint* points, size_t count, uint32_t width, float* top, float* shade,
                         float* height);
void drawClippedLine(LandscapeDrawState& state, const LandscapePoint& a, const LandscapePoint& b,
                     const LineStyle& style);
void splatBilinearMax(LandscapeDrawState& state, Color color, float x, float y, float glow, float alpha);
void plotMaxBlend(LandscapeDrawState& state, bool steep, int32_t major, Color color, float minor, float weight,
                  float glow);
void plotMaxBlendAt(LandscapeDrawState& state, int32_t x, int32_t y, Color color, float glow, float weight);
