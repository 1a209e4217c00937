/*
 * Renders the wire-frame valley flight into a Canvas and fills the two parameter sets that drive
 * it. drawLandscape derives the lateral column offsets and a banking camera from the params and
 * time, projects a rows-by-columns grid of terrain points, then draws in a fixed order: optional
 * ground fill, row and depth lines nearest row first, skyline haze, peak sparkles, comets. Every
 * line and dot pixel passes through blendPixel, which reads the per-column skyline and dimming
 * factors held in a LandscapeDrawState, so initLandscapeDrawState must run before any plot
 * routine. Colour is merged by per-channel maximum while glow is summed.
 */
#include "scenes/closing/landscape.h"

#include <algorithm>
#include <cmath>

#include "engine/maths.h"
#include "engine/vec3.h"
#include "scenes/closing/landscape_terrain.h"

namespace {

// Sentinel for a column with no ridge yet; it is larger than any projected y, so the first real
// ridge always wins a smaller-than test.
constexpr float no_top = 1e9f;


// A NaN v comes back unchanged because both comparisons fail, which is why callers test for NaN or
// non-finite values themselves.
float clampTo(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Half away from zero; the caller has clamped v to a small finite range.
int32_t roundToInt(float v) { return int32_t(std::round(v)); }

// The factor ramp of the side and bottom dimming: a step when the two bounds meet.
float dimRamp(float u, float a, float b) { return a == b ? (u < a ? 0.0f : 1.0f) : smoothstep((u - a) / (b - a)); }

// y must not be negative; every caller has already clipped it to the canvas.
float rowFactor(const LandscapeDrawState& s, int32_t y) {
  // Rows past the table are not dimmed.
  return y < int32_t(landscape_factor_rows) ? s.row_factor[y] : 1.0f;
}

// Moves each channel toward the brightest channel times tint_color, so brightness is kept and the
// hue is replaced; e.g. c (0.2, 0.4, 0.8), tint (1, 0.3, 0.62), amount 0.9 gives l 0.8 and (0.74,
// 0.256, 0.5264).
Color tinted(const LandscapeParams& p, Color c) {
  if (p.tint_amount > 0.001f) {
    const float l = std::max(c.r, std::max(c.g, c.b));
    c = {c.r + p.tint_amount * (l * p.tint_color.r - c.r), c.g + p.tint_amount * (l * p.tint_color.g - c.g),
         c.b + p.tint_amount * (l * p.tint_color.b - c.b)};
  }
  return c;
}

// Per-channel maximum; a NaN already in the plane gives way.
void maxInto(Color& dst, Color c) {
  dst.r = dst.r >= c.r ? dst.r : c.r;
  dst.g = dst.g >= c.g ? dst.g : c.g;
  dst.b = dst.b >= c.b ? dst.b : c.b;
}

// The last steps of a plotted pixel, shared by lines and dots: occlusion, factors, tint, merge.
void blendPixel(LandscapeDrawState& s, int32_t x, int32_t y, Color colour, float glow, float weight, bool dot) {
  // A pixel more than half a pixel below the highest ridge drawn so far in its column lies behind
  // nearer terrain, so it is only dimmed by occluded_weight, or dropped when that is 0.
  const LandscapeParams& p = s.params;
  if (float(y) > s.top[x] + 0.5f) {
    weight *= p.occluded_weight;
    if (weight <= 0.0f) return;
  }
  float w = weight * rowFactor(s, y) * s.col_factor[x];
  // Line colours already carry p.intensity from drawClippedLine; dots get it here so both end up
  // scaled once.
  if (dot) w = w * p.intensity;
  Color c = tinted(p, colour * w);
  // Row-major index computed in 64 bits so y times width cannot wrap.
  const uint64_t i = uint64_t(y) * uint64_t(s.width) + uint64_t(x);
  maxInto(s.canvas->color[i], c);
  if (glow > 0.0f) {
    Color& g = s.canvas->glow[i];
    g = g + c * glow;
  }
}

// Eye position, the forward, right and up unit vectors, the bank's cosine and sine, the focal
// length in pixels and the screen point straight ahead.
struct Camera {
  Vec3 eye, f, r, u;
  float c = 1, s = 0;  // bank
  float focal = 0, cx = 0, cy = 0;
};

// The point is shifted by the valley sway and ridge wave at its z, so the grid follows the winding
// valley, then taken relative to the eye; a point left with flags 0 is skipped by every drawing
// routine.
LandscapePoint project(const Camera& cam, const LandscapeParams& p, float x, float h, float z, float height) {
  LandscapePoint pt;
  pt.height = height;
  const Vec3 q = Vec3{x + valleySway(p, z), h + ridgeWave(p, z), z} - cam.eye;
  const float depth = dot(q, cam.f);
  // Written negated so a NaN depth is also rejected.
  if (!(depth > 0.8f)) return pt;
  const float pr = dot(q, cam.r), pu = dot(q, cam.u);
  const float q0 = cam.c * pr - cam.s * pu;
  const float q1 = cam.s * pr + cam.c * pu;
  pt.x = cam.cx + q0 * cam.focal / depth;
  pt.y = cam.cy - q1 * cam.focal / depth;
  // A non-finite projection returns an invalid point but keeps height, which the sparkle test
  // still compares.
  if (!std::isfinite(pt.x) || !std::isfinite(pt.y)) return LandscapePoint{0, 0, 0, 0, height, 0};
  pt.distance = std::sqrt(dot(q, q));
  // With fog_floor 0, fog_distance 46 and exponent 1.35, a point 46 units away gets fog e^-1,
  // about 0.37.
  const float fog =
      p.fog_floor + (1.0f - p.fog_floor) * std::exp(-std::pow(pt.distance / p.fog_distance, p.fog_exponent));
  // The argument is 1 at 88% of fade_distance and 0 at fade_distance itself.
  const float far_fade = smoothstep((1.0f - pt.distance / p.fade_distance) / 0.12f);
  pt.shade = far_fade * fog;
  pt.flags = 1;
  return pt;
}

// The eye sits on the valley's centre line at camera_z and looks at the centre line look_ahead
// further on, raised by eye_height times look_height_factor; up is the cross product of right and
// forward.
Camera makeCamera(const LandscapeParams& p, float camera_z, float W, float H) {
  Camera cam;
  cam.eye = {valleySway(p, camera_z) + p.eye_offset_x, ridgeWave(p, camera_z) + p.eye_height, camera_z};
  const float zl = camera_z + p.look_ahead;
  const Vec3 look{valleySway(p, zl), ridgeWave(p, zl) + p.eye_height * p.look_height_factor, zl};
  Vec3 f = look - cam.eye;
  const float len = std::sqrt(dot(f, f));
  f = len > 1e-6f ? Vec3{f.x / len, f.y / len, f.z / len} : Vec3{0, 0, 1};
  cam.f = f;
  const float flat = std::sqrt(f.x * f.x + f.z * f.z);
  // Looking straight up or down leaves no horizontal right; keep the one of the default forward.
  cam.r = flat > 1e-6f ? Vec3{-f.z / flat, 0.0f, f.x / flat} : Vec3{-1.0f, 0.0f, 0.0f};
  const Vec3 r = cam.r;
  cam.u = {r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
  const float zm = camera_z + 0.5f * p.look_ahead;
  // Bank follows the valley's curvature halfway to the look point, in degrees, clamped to the
  // limit and then converted to radians.
  float bank = valleySwayCurvature(p, zm) * p.bank_gain;
  bank = clampTo(bank, -p.bank_limit_deg, p.bank_limit_deg) * 0.017453292f;
  // clampTo passes a NaN through, so a non-finite bank is zeroed here.
  if (!std::isfinite(bank)) bank = 0.0f;
  cam.c = std::cos(bank);
  cam.s = std::sin(bank);
  // The view fills the bottom view_height rows; with 68 rows and horizon_share 0.38, the horizon
  // sits 25.84 rows below the view's top and focal is 57.8 px.
  cam.focal = p.focal_share * p.view_height;
  cam.cx = W * 0.5f;
  cam.cy = H - p.view_height + p.horizon_share * p.view_height;
  return cam;
}

// float -> int64 for row and comet numbers; out-of-range and NaN values are held at a harmless bound.
int64_t toInt64(float v) {
  // The negated test sends NaN to the low bound.
  if (!(v > -1e15f)) return -1000000000000000;
  if (v > 1e15f) return 1000000000000000;
  return int64_t(v);
}

// For each row, nearest first, fills pixels from that row's ridge down to the ridge of the nearer
// rows in each column, so each pixel is filled at most once, by the row whose ridge line is
// nearest above it; W is at most 640, the size of the stack arrays.
void groundFill(LandscapeDrawState& s, const LandscapePoint (*layers)[landscape_max_columns], uint32_t rows,
                uint32_t count) {
  const LandscapeParams& p = s.params;
  float running[landscape_max_width], top[landscape_max_width], shade[landscape_max_width],
      height[landscape_max_width];
  const uint32_t W = uint32_t(s.width);
  const float H = float(s.height);
  std::fill_n(running, W, no_top);
  // Fill weight ramps with terrain height; e.g. fill_from 0.1, fill_to 0.35 and mountain_height 26
  // give no fill below 2.6 and full fill from 9.1.
  const float a = p.fill_from * p.mountain_height, b = p.fill_to * p.mountain_height;
  for (uint32_t r = 0; r < rows; ++r) {
    polylineToColumnTop(layers[r], count, W, top, shade, height);
    for (uint32_t x = 0; x < W; ++x) {
      // Skips columns this row does not reach and columns where it is hidden behind a nearer row's
      // ridge.
      if (!(top[x] < no_top && top[x] < running[x])) continue;
      float w = 1.0f;
      if (p.fill_from > 0.0f) w = dimRamp(height[x], a, b);
      if (w > 0.01f) {
        const int32_t y0 = int32_t(std::ceil(clampTo(top[x], 0.0f, H)));
        // Before any row, running is the sentinel, which clamps to H, so the nearest row fills
        // down to the canvas bottom.
        const int32_t y1 = int32_t(std::floor(clampTo(running[x], 0.0f, H)));
        for (int32_t y = y0; y < y1; ++y) {
          const Color c = p.far_color * p.fill_gain * shade[x] * p.intensity * w * rowFactor(s, y) * s.col_factor[x];
          maxInto(s.canvas->color[uint64_t(y) * W + x], tinted(p, c));
        }
      }
      // Reached only when this row is higher, so running stays the highest ridge so far.
      running[x] = top[x];
    }
  }
}

}  // namespace

void fillTogetherLandscape(LandscapeParams& p, float time) {
  // k eases from 0 to 1 over beats 26 to 28 and lifts the line gain, bounce, pulse speed and
  // skyline.
  const float k = smoothstep((time - 26.0f) / 2.0f);
  const float x = std::max((time - 26.0f) / 2.0f, 0.0f);
  // ramp is x³/3 then x − 2/3, meeting at x = 1 with value and slope equal; after beat 28
  // travel_offset grows 5.76 per beat, taking camera speed from 4.8 to 10.56 units per beat.
  const float ramp = x < 1.0f ? x * x * x / 3.0f : x - 0.6666667f;
  // Resets every field, so any field not set below stays 0.
  p = LandscapeParams{};
  p.depth_line_every = 3;
  p.noise_octaves = 3;
  p.road_columns = 2;
  p.outer_columns = 13;
  p.comet_trail_steps = 8;
  p.row_count = 56;
  p.fog_exponent = 1.35f;
  p.occluded_weight = 0.1f;
  p.travel_offset = 11.52f * ramp;
  p.row_spacing = 2.4f;
  p.near_clip = 4.0f;
  p.eye_height = 5.0f;
  p.eye_offset_x = 0.0f;
  p.look_ahead = 30.0f;
  p.look_height_factor = 0.85f;
  p.sway_amp_a = 15.0f;
  p.sway_period_a = 190.0f;
  p.sway_amp_b = 7.0f;
  p.sway_period_b = 83.0f;
  p.bank_gain = 620.0f;
  p.bank_limit_deg = 9.0f;
  p.road_width = 4.5f;
  p.floor_half_width = 10.0f;
  p.wall_width = 16.0f;
  p.mountain_height = 26.0f;
  p.flank_boost = 0.6f;
  p.flank_peak_share = 0.5f;
  p.edge_falloff = 0.8f;
  p.noise_scale_x = 26.0f;
  p.noise_scale_z = 24.0f;
  p.ridge_mix = 0.85f;
  p.noise_power = 1.7f;
  p.wave_amp = 1.3f;
  p.wave_period = 130.0f;
  p.floor_bumps = 0.55f;
  p.column_growth = 1.18f;
  p.focal_share = 0.85f;
  p.line_gain = 0.45f * (1.0f + 0.7f * k);
  p.line_halo = 0.22f;
  p.near_color = {1.0f, 1.0f, 1.0f};
  p.far_color = {0.3f, 0.36f, 0.44f};
  p.fog_distance = 46.0f;
  p.horizon_share = 0.38f;
  p.fade_distance = 140.0f;
  p.fog_floor = 0.0f;
  p.line_glow = 0.14f;
  p.rows_per_beat = 2.0f;
  p.fill_gain = 0.0f;
  p.glow_exponent = 2.2f;
  p.fill_from = 0.1f;
  p.fill_to = 0.35f;
  p.glow_decay_override = 0.0f;
  p.bottom_dim = 0.75f;
  p.bottom_dim_from = 0.6f;
  p.bottom_dim_to = 1.0f;
  p.side_dim = 0.0f;
  p.side_dim_from = 0.1f;
  p.side_dim_to = 0.45f;
  p.tint_color = {1.0f, 1.0f, 1.0f};
  p.tint_amount = 0.0f;
  p.edge_line_gain = 2.8f;
  p.road_line_gain = 1.15f;
  p.bounce = 0.55f * (1.0f + 1.6f * k);
  p.pulse_period = 1.0f;
  p.pulse_decay = 3.2f;
  p.pulse_speed = 260.0f * k;
  p.bounce_height_share = 0.55f;
  p.sparkle_gain = 1.0f;
  p.sparkle_height_share = 0.28f;
  p.sparkle_color = {1.0f, 1.0f, 1.0f};
  p.skyline_gain = 0.3f * (1.0f + 1.4f * k);
  p.skyline_falloff = 6.0f;
  p.skyline_color_share = 0.16f;
  p.skyline_color = {1.0f, 0.34f, 0.62f};
  p.comet_interval = 2.0f;
  p.comet_life = 4.0f;
  p.comet_distance = 105.0f;
  p.view_height = 68.0f;
  p.comet_spacing = 2.4f;
  p.comet_edge_chance = 0.55f;
  p.comet_gain = 1.0f;
  p.comet_glow = 1.5f;
  p.comet_color = {1.0f, 0.2f, 0.58f};
  p.comet_core_color = {1.0f, 0.86f, 0.94f};
  p.intensity = 1.0f;
  p.seed = 1337;
  p.clear_first = 0;
}

// Starts from the together look with the same clock and overrides only the fields that differ.
void fillEndingLandscape(LandscapeParams& p, float time, float fade) {
  fillTogetherLandscape(p, time);
  const float k = smoothstep((time - 26.0f) / 2.0f);
  p.line_gain = 0.99f * (1.0f + 0.7f * k);
  p.line_glow = 0.364f;
  p.bottom_dim = 0.35f;
  // With side_dim 1, columns right of 46% of the width get factor 0, leaving the left part of the
  // screen.
  p.side_dim = 1.0f;
  p.side_dim_from = 0.05f;
  p.side_dim_to = 0.46f;
  p.tint_color = {1.0f, 0.3f, 0.62f};
  p.tint_amount = 0.9f;
  // Edge lines brighten as the fade drops: gain 2.8 at fade 1, 9.8 at fade 0.
  p.edge_line_gain = 2.8f * (1.0f + 2.5f * (1.0f - fade));
  p.bounce = 0.165f * (1.0f + 1.6f * k);
  p.intensity = 0.9f * fade;
}

// The first columns split road_width evenly, then each further step grows by column_growth;
// road_columns 2, outer 13 and width 4.5 give n 15, e 2 and offsets 2.25, 4.5, about 7.155, about
// 10.288, and so on.
LandscapeColumns landscapeColumns(const LandscapeParams& p) {
  LandscapeColumns c;
  const uint64_t first = std::max<uint64_t>(p.road_columns, 1);
  // Each term is cut first so a huge count cannot wrap the sum.
  const uint64_t sum = std::min<uint64_t>(first, landscape_max_side) + std::min<uint64_t>(p.outer_columns, landscape_max_side);
  // n is at most 20, the size of d and x.
  c.n = uint32_t(std::min<uint64_t>(sum, landscape_max_side));
  const float step = p.road_width / float(first);
  float step_i = step;
  for (uint32_t i = 1; i <= c.n; ++i) {
    if (i > first) step_i = step_i * p.column_growth;
    c.d[i] = c.d[i - 1] + step_i;
  }
  // Mirrors d about the centre: x[n] is 0, x[n − j] = −d[j], x[n + j] = d[j].
  for (uint32_t k = 0; k <= 2 * c.n; ++k) c.x[k] = k < c.n ? -c.d[c.n - k] : c.d[k - c.n];
  c.half_width = c.d[c.n];
  // e is the index of the road edge, d[e] being road_width when n covers the road columns.
  c.e = uint32_t(std::min<uint64_t>(first, c.n));
  return c;
}

void initLandscapeDrawState(LandscapeDrawState& s, Canvas& canvas, const LandscapeParams& p) {
  s.canvas = &canvas;
  s.params = p;
  // Capped at 640 so top and col_factor stay in range.
  s.width = int32_t(std::min(canvas.width, landscape_max_width));
  s.height = int32_t(std::min<uint32_t>(canvas.height, INT32_MAX));
  const float W = float(canvas.width);
  for (int32_t x = 0; x < s.width; ++x) {
    s.top[x] = no_top;
    float f = 1.0f;
    if (p.side_dim > 0.0f) {
      const float u = (float(x) + 0.5f) / W;
      f = 1.0f - dimRamp(u, p.side_dim_from, p.side_dim_to) * p.side_dim;
    }
    s.col_factor[x] = f;
  }
  const int32_t rows = std::min<int32_t>(s.height, int32_t(landscape_factor_rows));
  for (int32_t y = 0; y < rows; ++y) {
    float f = 1.0f;
    if (p.bottom_dim > 0.0f) {
      // u is 0 at the top of the view band and about 1 at the canvas's bottom row.
      const float u = (float(y) - (float(s.height) - p.view_height)) / p.view_height;
      f = 1.0f - dimRamp(u, p.bottom_dim_from, p.bottom_dim_to) * p.bottom_dim;
    }
    s.row_factor[y] = f;
  }
}

// Consecutive valid points form segments; each segment covers the canvas columns from its rounded
// left to rounded right end and interpolates y, shade and height linearly in x, keeping the
// smallest y per column.
void polylineToColumnTop(const LandscapePoint* points, size_t count, uint32_t width, float* top, float* shade,
                         float* height) {
  std::fill_n(top, width, no_top);
  for (size_t i = 0; i + 1 < count; ++i) {
    const LandscapePoint* l = &points[i];
    const LandscapePoint* r = &points[i + 1];
    if (!(l->flags & 1u) || !(r->flags & 1u)) continue;
    if (r->x < l->x) std::swap(l, r);
    const float xl = l->x, xr = r->x;
    // Clamping before rounding keeps the int conversion in range.
    const int32_t c0 = std::max(roundToInt(clampTo(xl, -4096.0f, 4096.0f)), 0);
    const int32_t c1 = std::min(roundToInt(clampTo(xr, -4096.0f, 4096.0f)), int32_t(width) - 1);
    for (int32_t c = c0; c <= c1; ++c) {
      float y, sh, h;
      // Segments under half a pixel wide take the higher end's y and the left point's shade and
      // height, avoiding a near-zero divide.
      if (xr - xl < 0.5f) {
        y = std::min(l->y, r->y);
        sh = l->shade;
        h = l->height;
      } else {
        const float t = clampTo((float(c) - xl) / (xr - xl), 0.0f, 1.0f);
        y = l->y + (r->y - l->y) * t;
        sh = l->shade + (r->shade - l->shade) * t;
        h = l->height + (r->height - l->height) * t;
      }
      if (y < top[c]) {
        top[c] = y;
        shade[c] = sh;
        height[c] = h;
      }
    }
  }
}

// Plots one pixel of a line: major is the stepped coordinate, minor is floored to the other;
// weights of 0.002 or less and NaN positions are dropped.
void plotMaxBlend(LandscapeDrawState& s, bool steep, int32_t major, Color colour, float minor, float weight,
                  float glow) {
  if (!(weight > 0.002f) || std::isnan(minor)) return;
  const int32_t q = int32_t(std::floor(clampTo(minor, -1000000.0f, 1000000.0f)));
  const int32_t x = steep ? q : major, y = steep ? major : q;
  if (x < 0 || x >= s.width || y < 0 || y >= s.height) return;
  blendPixel(s, x, y, colour, glow, weight, false);
}

void plotMaxBlendAt(LandscapeDrawState& s, int32_t x, int32_t y, Color colour, float glow, float weight) {
  if (!(weight > 0.003f)) return;
  if (x < 0 || x >= s.width || y < 0 || y >= s.height) return;
  blendPixel(s, x, y, colour, glow, weight, true);
}

// Spreads a dot over four pixels by bilinear weights about pixel centres; x 10.75, y 20.5 gives
// 0.75·alpha to (10, 20), 0.25·alpha to (11, 20), and nothing to row 21.
void splatBilinearMax(LandscapeDrawState& s, Color colour, float x, float y, float glow, float alpha) {
  if (!(alpha > 0.003f) || std::isnan(x) || std::isnan(y)) return;
  const float xs = clampTo(x - 0.5f, -4096.0f, 4096.0f), ys = clampTo(y - 0.5f, -4096.0f, 4096.0f);
  const float fx = std::floor(xs), fy = std::floor(ys);
  const float tx = xs - fx, ty = ys - fy;
  const int32_t ix = int32_t(fx), iy = int32_t(fy);
  plotMaxBlendAt(s, ix, iy, colour, glow, alpha * (1.0f - tx) * (1.0f - ty));
  plotMaxBlendAt(s, ix + 1, iy, colour, glow, alpha * tx * (1.0f - ty));
  plotMaxBlendAt(s, ix, iy + 1, colour, glow, alpha * (1.0f - tx) * ty);
  plotMaxBlendAt(s, ix + 1, iy + 1, colour, glow, alpha * tx * ty);
}

// Clips the segment, then steps one pixel at a time along its longer axis and covers the
// fractional cross coordinate with two pixels, plus two halo pixels when line_halo is set.
void drawClippedLine(LandscapeDrawState& s, const LandscapePoint& a, const LandscapePoint& b, const LineStyle& style) {
  // a must be exactly valid; b need only be non-zero.
  if (a.flags != 1u || b.flags == 0u) return;
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  const float W = float(s.width), H = float(s.height);
  const float dx = b.x - a.x, dy = b.y - a.y;
  float t0 = 0.0f, t1 = 1.0f;
  // Liang-Barsky against -1 <= x <= W, -1 <= y <= H.
  auto slab = [&](float d, float start, float lo, float hi) {
    // A line parallel to the slab is kept or dropped whole by its start coordinate.
    if (std::fabs(d) < 1e-6f) return start >= lo && start <= hi;
    const float ps[2] = {-d, d};
    const float qs[2] = {start - lo, hi - start};
    for (int k = 0; k < 2; ++k) {
      const float r = qs[k] / ps[k];
      // A negative p is where the line enters the slab, raising t0; a positive one is where it
      // leaves, lowering t1; crossing limits mean it misses.
      if (ps[k] < 0.0f) {
        if (r > t1) return false;
        if (r > t0) t0 = r;
      } else {
        if (r < t0) return false;
        if (r < t1) t1 = r;
      }
    }
    return true;
  };
  if (!slab(dx, a.x, -1.0f, W) || !slab(dy, a.y, -1.0f, H)) return;
  const float ax = a.x + dx * t0, ay = a.y + dy * t0;
  const float bx = a.x + dx * t1, by = a.y + dy * t1;
  const float sa = a.shade + (b.shade - a.shade) * t0;
  const float sb = a.shade + (b.shade - a.shade) * t1;
  // Stepping along the longer axis gives every pixel along it one sample, so steep lines have no
  // gaps.
  const bool steep = std::fabs(bx - ax) < std::fabs(by - ay);
  float major_a = steep ? ay : ax, minor_a = steep ? ax : ay;
  float major_b = steep ? by : bx, minor_b = steep ? bx : by;
  const bool a_is_lo = major_a <= major_b;
  const float lo = a_is_lo ? major_a : major_b, hi = a_is_lo ? major_b : major_a;
  const float minor_lo = a_is_lo ? minor_a : minor_b, minor_hi = a_is_lo ? minor_b : minor_a;
  const float shade_lo = a_is_lo ? sa : sb, shade_hi = a_is_lo ? sb : sa;
  const float E = hi - lo;
  const float slope = E < 1e-4f ? 0.0f : (minor_hi - minor_lo) / E;
  const LandscapeParams& p = s.params;
  // Rounding the ends means a span from 3.4 to 7.6 visits 3 to 8; t is clamped since such steps
  // fall outside it.
  const int32_t i0 = roundToInt(clampTo(lo, -4096.0f, 4096.0f));
  const int32_t i1 = roundToInt(clampTo(hi, -4096.0f, 4096.0f));
  for (int32_t i = i0; i <= i1; ++i) {
    const float m = minor_lo + slope * (float(i) - lo);
    // A span shorter than 1e-4 has no direction, so slope 0 and mid-span shading are used.
    const float t = E < 1e-4f ? 0.5f : clampTo((float(i) - lo) / E, 0.0f, 1.0f);
    Color colour;
    float glow;
    if (style.is_explicit) {
      // ta flips when the ends were swapped, so color_a always stays at a.
      const float ta = a_is_lo ? t : 1.0f - t;
      colour = (style.color_a + (style.color_b - style.color_a) * ta) * p.intensity;
      glow = style.glow;
    } else {
      const float sh = shade_lo + (shade_hi - shade_lo) * t;
      const float gain = style.color_a.r * p.line_gain * p.intensity;
      colour = (p.far_color + (p.near_color - p.far_color) * sh) * gain;
      glow = std::pow(sh, p.glow_exponent) * p.line_glow;
    }
    // Minor 12.3 gives pixel 12 weight 0.7 and pixel 13 weight 0.3; halos go to 11 and 14 at those
    // weights times line_halo.
    const float f = m - std::floor(m);
    plotMaxBlend(s, steep, i, colour, m, 1.0f - f, glow);
    plotMaxBlend(s, steep, i, colour, m + 1.0f, f, glow);
    if (p.line_halo > 0.002f) {
      plotMaxBlend(s, steep, i, colour, m - 1.0f, (1.0f - f) * p.line_halo, glow);
      plotMaxBlend(s, steep, i, colour, m + 2.0f, f * p.line_halo, glow);
    }
  }
}

void drawLandscape(Canvas& canvas, const LandscapeParams& p, float time) {
  const uint32_t width = canvas.width, height = canvas.height;
  // Sizes outside these bounds draw nothing, which keeps the stack arrays in range.
  if (width < 3 || width > landscape_max_width || height < 3) return;
  if (p.clear_first != 0) std::fill_n(canvas.color, canvas.pixel_count, Color{});
  // The override is clamped to 1 and maps to 0.72–0.96; e.g. 0.5 gives 0.84.
  if (p.glow_decay_override > 0.0f) canvas.glow_decay = 0.72f + 0.24f * std::min(p.glow_decay_override, 1.0f);

  const LandscapeColumns cols = landscapeColumns(p);
  const uint32_t n = cols.n, e = cols.e, count = 2 * n + 1;
  const float W = float(width), H = float(height);
  // rows_per_beat grid rows pass the camera per unit of time.
  const float camera_z = p.rows_per_beat * time * p.row_spacing + p.travel_offset;
  const Camera cam = makeCamera(p, camera_z, W, H);
  RidgeContext ctx{p, cols.half_width, camera_z, time};

  // The grid, nearest row first.
  const uint32_t rows = uint32_t(std::min<uint64_t>(p.row_count, landscape_max_rows));
  // Rows sit at whole multiples of row_spacing, so the grid stays fixed in the world as the camera
  // moves; camera_z 100, near_clip 4, spacing 2.4 gives row 44 at z 105.6.
  const int64_t first_row = toInt64(std::ceil((p.near_clip + camera_z) / p.row_spacing));
  LandscapePoint layers[landscape_max_rows][landscape_max_columns];
  for (uint32_t r = 0; r < rows; ++r) {
    const float z = float(first_row + int64_t(r)) * p.row_spacing;
    for (uint32_t k = 0; k < count; ++k) {
      const float h = ridgeProfile(ctx, cols.x[k], z);
      layers[r][k] = project(cam, p, cols.x[k], h, z, h);
    }
  }

  LandscapeDrawState state;
  initLandscapeDrawState(state, canvas, p);
  // Runs before any line so lines merge over the fill by maximum.
  if (p.fill_gain > 0.0f) groundFill(state, layers, rows, count);

  // Lines: a row is drawn before it enters the skyline, so only nearer rows hide it.
  float top_shade[landscape_max_width];
  std::fill_n(top_shade, width, 0.0f);
  float row_top[landscape_max_width], row_shade[landscape_max_width], row_height[landscape_max_width];
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t j = 0; j + 1 < count; ++j) {
      // Segments between columns n − e and n + e form the road; with n 15 and e 2 that is j 13 to
      // 16.
      const float gain = (j + e >= n && j < n + e) ? p.road_line_gain : 1.0f;
      drawClippedLine(state, layers[r][j], layers[r][j + 1], LineStyle{{gain, 0, 0}, {}, 0.0f, 0});
    }
    if (p.depth_line_every != 0 && r + 1 < rows) {
      for (uint32_t c = 0; c < count; ++c) {
        // Lane is the distance from the centre column; the edge test comes first, so an edge lane
        // that is also a multiple still gets the edge gain.
        const uint32_t lane = c < n ? n - c : c - n;
        float gain;
        if (lane == e) {
          gain = p.edge_line_gain;
        } else if (lane % p.depth_line_every == 0) {
          gain = 1.0f;
        } else {
          continue;
        }
        drawClippedLine(state, layers[r][c], layers[r + 1][c], LineStyle{{gain, 0, 0}, {}, 0.0f, 0});
      }
    }
    // The row joins the skyline only after its own lines and its depth lines to the next row are
    // drawn, so a row never occludes itself; top_shade keeps the shade of whichever row sets each
    // column's skyline.
    polylineToColumnTop(layers[r], count, width, row_top, row_shade, row_height);
    for (uint32_t x = 0; x < width; ++x) {
      if (row_top[x] < state.top[x]) {
        state.top[x] = row_top[x];
        top_shade[x] = row_shade[x];
      }
    }
  }

  // Haze rising above the skyline.
  if (p.skyline_gain > 0.0f) {
    // Haze reaches three falloffs above the skyline, 18 rows for falloff 6.
    const int32_t R = int32_t(std::ceil(clampTo(3.0f * p.skyline_falloff, 1.0f, 64.0f)));
    for (uint32_t x = 0; x < width; ++x) {
      const float top = state.top[x];
      if (!(top < no_top) || top < float(-R) || top > H + float(R)) continue;
      const int32_t ty = int32_t(std::floor(clampTo(top, -10000.0f, 10000.0f)));
      const float amp = p.skyline_gain * top_shade[x] * p.intensity * state.col_factor[x];
      if (!(amp > 0.004f)) continue;
      const int32_t y_end = std::min(ty, int32_t(height) - 1);
      for (int32_t y = std::max(ty - R, 0); y <= y_end; ++y) {
        // Haze falls by e^-1 every skyline_falloff rows above the ridge.
        const float a = std::exp(-float(ty - y) / p.skyline_falloff) * amp * rowFactor(state, y);
        if (!(a > 0.004f)) continue;
        const Color c = tinted(p, p.skyline_color * a);
        const uint64_t i = uint64_t(y) * width + x;
        canvas.glow[i] = canvas.glow[i] + c;
        if (p.skyline_color_share > 0.0f) maxInto(canvas.color[i], c * p.skyline_color_share);
      }
    }
  }

  // Sparkles on the local peaks.
  if (p.sparkle_gain > 0.0f && rows >= 3) {
    // Only interior grid points that beat all four neighbours in height and reach this height
    // sparkle, e.g. 0.28 × 26 = 7.28.
    const float least = p.sparkle_height_share * p.mountain_height;
    for (uint32_t r = 1; r + 1 < rows; ++r) {
      float pulse = 0.45f;
      if (p.pulse_period > 0.0f) {
        const float z_r = float(first_row + int64_t(r)) * p.row_spacing;
        // With a pulse speed, farther rows reach the same phase earlier, so each flash sweeps
        // toward the viewer; the pulse jumps to 1.3 at each phase start and decays to 0.45.
        float sp = p.pulse_speed > 0.0f ? (time + (z_r - camera_z) / p.pulse_speed) / p.pulse_period
                                        : time / p.pulse_period;
        pulse = 0.45f + 0.85f * std::exp(-p.pulse_decay * (sp - std::floor(sp)));
      }
      for (uint32_t j = 1; j + 1 < count; ++j) {
        const LandscapePoint& pt = layers[r][j];
        const float h = pt.height;
        if (!(h >= least) || !(h > layers[r][j - 1].height) || !(h > layers[r][j + 1].height) ||
            !(h > layers[r - 1][j].height) || !(h > layers[r + 1][j].height) || !(pt.flags & 1u))
          continue;
        splatBilinearMax(state, p.sparkle_color, pt.x, pt.y, 3.0f * p.line_glow,
                         (0.4f + 0.6f * pt.shade) * p.sparkle_gain * pulse);
      }
    }
  }

  // Comets running down the road toward the viewer.
  if (p.comet_interval > 0.0f && p.comet_life > 0.0f && std::isfinite(time)) {
    // Comet k is born at time k·interval and lives while u is in 0..1; the range is padded by one
    // each side; interval 2, life 4 at time 10 scans 2 to 6 and keeps 3, 4 and 5.
    const int64_t k0 = toInt64(std::floor((time - p.comet_life) / p.comet_interval)) - 1;
    const int64_t k1 = toInt64(std::ceil(time / p.comet_interval)) + 1;
    for (int64_t k = k0; k <= k1; ++k) {
      const float u = (time - float(k) * p.comet_interval) / p.comet_life;
      if (!(u >= 0.0f && u <= 1.0f)) continue;
      // Comet numbers go negative early on: hash them as wrapping unsigned values.
      const uint32_t key = uint32_t(k) * 374761393u;
      const float r1 = hash01(key + 682596789u), r2 = hash01(key + 1358027815u);
      uint32_t column;
      // Below the edge chance the comet takes one of the two road-edge columns; otherwise any
      // column, capped at 2n.
      if (r1 < p.comet_edge_chance) {
        column = r2 < 0.5f ? n - e : n + e;
      } else {
        column = std::min(uint32_t(int32_t(r2 * float(count))), 2 * n);
      }
      const float X = cols.x[column];
      // The head runs from comet_distance ahead of the camera down to the camera over its life,
      // fading in over the first tenth.
      const float z0 = (1.0f - u) * p.comet_distance + camera_z;
      const float w = smoothstep(u / 0.1f);
      LandscapePoint prev;
      float prev_alpha = 0.0f;
      for (uint64_t i = 0; i <= p.comet_trail_steps; ++i) {
        const float z = z0 + p.comet_spacing * float(i);
        const LandscapePoint pt = project(cam, p, X, ridgeProfile(ctx, X, z), z, 0.0f);
        // Trail points fall off quadratically; with 8 steps, point 4 gets (5/9)², about 0.31.
        const float fall = 1.0f - float(i) / float(p.comet_trail_steps + 1);
        const float alpha = (0.55f + 0.45f * pt.shade) * p.comet_gain * w * (fall * fall);
        if (pt.flags & 1u) {
          if (i == 0) {
            splatBilinearMax(state, p.comet_core_color, pt.x, pt.y, p.comet_glow, alpha);
            splatBilinearMax(state, p.comet_color, pt.x, pt.y, 1.6f * p.comet_glow, 0.8f * alpha);
          } else if (prev.flags & 1u) {
            drawClippedLine(state, prev, pt, LineStyle{p.comet_color * prev_alpha, p.comet_color * alpha,
                                                       p.comet_glow, 1});
          }
        }
        // prev is updated even when invalid, so an invalid point breaks the trail rather than
        // being bridged.
        prev = pt;
        prev_alpha = alpha;
      }
    }
  }
}
