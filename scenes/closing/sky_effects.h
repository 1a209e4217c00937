#pragma once
// The sky of the closing scenes before the flight: stars flying toward the viewer, the neon earth
// globe in the lower right corner and radial light shafts. Every picture is a function of the
// arguments alone, so any time (negative, or jumping back) may be passed.
#include <cstdint>

#include "engine/canvas.h"
#include "engine/color.h"

// Tunables of the depth star field. A negative streak_start leaves every star on the plain pass,
// which is all this build draws: the streak fields are kept so that a record reads the same
// everywhere.
struct StarfieldParams {
  float streak_start;      // beats since the streak event began; negative: no streaks
  float beat_seconds;      // seconds per beat that date a streak's star
  float phase_speed;       // divisor of the four beat lengths below
  float start_spread;      // random spread of a star's streak start, beats
  float grow_beats;
  float hold_beats;
  float fade_beats;
  float length_far;        // streak length in pixels of a star at depth 0
  float length_near;       // streak length in pixels of a star at depth 1
  float brightness_floor;  // lowest grey of a growing streak
  float glow_share;        // share of a streak's light added to the glow plane
  Color end_color;         // colour a fading streak turns to
};

static_assert(sizeof(StarfieldParams) == 14 * sizeof(float));

extern const StarfieldParams hello_world_starfield;
extern const StarfieldParams earth_balloons_starfield;

// Built by the caller each frame.
struct LightShaftParams {
  uint32_t samples;  // march steps
  float density;     // share of the way to the centre the march covers
  float decay;       // per-step illumination factor
  float weight;      // sample weight
  float exposure;    // factor of the summed light
  float threshold;   // a sample counts only when its brightest channel exceeds it
};

// The globe: radius, halo and where its centre sits (this far in from the right and bottom edges).
inline constexpr float globe_radius = 54.4f;
inline constexpr float globe_radius_squared = 2959.36f;
inline constexpr float globe_halo_radius = 63.104f;
inline constexpr float globe_halo_radius_squared = 3982.1147f;
inline constexpr float globe_halo_width = 8.704f;
inline constexpr float globe_inset = 18.133333f;
// The globe's city light: its longitude (radians, before the turn of 0.62 rad/s), the depth and
// sideways amplitude of its projection, and how far above the globe centre it sits.
inline constexpr float city_longitude = 0.43528512f;
inline constexpr float city_depth = 0.49742827f;
inline constexpr float city_reach = 27.060099f;
inline constexpr float city_rise = 47.19228f;

// Continent outlines: closed polygons of {latitude, longitude} in degrees, north and east positive.
struct GeoPoint {
  float lat;
  float lon;
};
struct ContinentOutline {
  const GeoPoint* points;
  uint32_t count;
};
inline constexpr uint32_t continent_count = 9;
extern const ContinentOutline continent_outlines[continent_count];

// Where a star is in its flight: cycle number k (never negative) and depth z in [0, 1), from its
// travel u = unitHash(m) + 0.215 time. Non-finite u gives valid = false.
struct DepthStarCycle {
  int32_t k = 0;
  float z = 0.0f;
  bool valid = false;
};
DepthStarCycle depthStarCycle(float u);

// Adds 740 stars to the colour plane; strength 0.002 or less draws nothing.
void drawDepthStarfield(Canvas& canvas, const StarfieldParams& params, float time, float strength);
// A line whose blend weight grows toward (x1, y1); alpha 0.004 or less draws nothing.
void drawFadeLine(Canvas& canvas, Color colour, float x0, float y0, float x1, float y1, float alpha,
                  float glow_share);
// The globe at time (seconds), faded by alpha and shifted right by x_offset pixels.
void drawEarthGlobe(Canvas& canvas, float time, float alpha, float x_offset);
// Reads the glow plane, adds shafts toward (centre_x, centre_y) to the colour plane.
void applyLightShafts(Canvas& canvas, const LightShaftParams& params, float centre_x, float centre_y);
