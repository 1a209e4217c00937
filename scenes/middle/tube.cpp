/*
 * Renders a flight down a winding tube. tubeEnvelopes turns scene time into beat-driven ramps, and
 * makeTubeJob turns those into a TubeJob holding the camera basis, the moving light and the colour
 * controls. renderTubeRows (vector lanes) or renderTubeRowsOneLane (plain floats) then fill a row
 * range of the job's colour and glow buffers. Per group of pixels, the rays, the sphere-traced
 * march against a cylinder wall around a curving centre line and the transcendental shading inputs
 * are worked out lane-wide. Each pixel is then shaded by the shared scalar shadePixel: checkered
 * cells, ring and sector lines, data digits and end, love and fade tints.
 */
#include "scenes/middle/tube.h"

#include <algorithm>
#include <cmath>

#include "engine/lanes.h"
#include "engine/maths.h"
#include "scenes/middle/data_digits.h"

using namespace lanes;

// Positional initialiser, so the order must match TubePreset's members; every job from makeTubeJob
// points here.
const TubePreset heartbeat_tube_preset = {
    "heartbeat",
    {0.002f, 0.04f, 0.11f},
    {0.035f, 0.5f, 0.8f},
    {0.1f, 0.75f, 1.0f},
    {0.25f, 0.9f, 1.0f},
    {0.8f, 0.98f, 1.0f},
    {1.0f, 0.14f, 0.62f},
    {1.0f, 0.62f, 0.88f},
    {0.72f, 0.09f, 0.42f},
    {0.05f, 0.3f, 0.45f},
    {0.65f, 0.95f, 1.0f},
    0.55f,
    0.74f,
    0.92f,
    0.30f,
};

namespace {

// Vector smoothstep: clamp x to [0, 1], then 3c² - 2c³; for example, 0.25 gives 0.15625.
template <class V> LANES_INLINE V smooth(V x) {
  const V c = vclamp(x, 0.0f, 1.0f);
  return c * c * (splat<V>(3.0f) - splat<V>(2.0f) * c);
}

// The tube's centre line at depth z: straight at first, winding further on.
template <class V> struct PathPoint {
  V x, y, w;
};
// Offsets are scaled by scale and by w, which eases from 0 at z <= 0 to 1 at z = 16 scale (24 for
// the 1.5 used here); w is handed on to the shading.
template <class V> LANES_INLINE PathPoint<V> tubePath(V z, float scale) {
  const V zp = z / splat<V>(scale);
  const V w = smooth(zp * splat<V>(0.0625f));  // the same bits as over 16, without a division
  const V sw = splat<V>(scale) * w;
  const V ox = splat<V>(7.5f) * vsin(splat<V>(0.115f) * zp) + splat<V>(4.6f) * vsin(splat<V>(0.048f) * zp + splat<V>(1.7f));
  const V oy = splat<V>(3.4f) * vcos(splat<V>(0.161f) * zp) + splat<V>(5.5f) * vsin(splat<V>(0.082f) * zp + splat<V>(4.0f));
  return {sw * ox, sw * oy, w};
}

template <class V> struct Ray {
  V dx, dy, dz;
};

// Coordinates are centred and divided by the height, so a pixel spans the same angle across and
// down. They are then rolled, and each direction component is the dot of one basis row with (rx,
// ry, 1).
template <class V> LANES_INLINE Ray<V> pixelRay(const TubeJob& j, V x, V y) {
  const V py = ((y - splat<V>(j.center[1])) / splat<V>(j.height_f)) * splat<V>(j.fov);
  const V px = ((x - splat<V>(j.center[0])) / splat<V>(j.height_f)) * splat<V>(j.fov);
  const V rx = splat<V>(j.roll_cos) * px - splat<V>(j.roll_sin) * py;
  const V ry = splat<V>(j.roll_cos) * py + splat<V>(j.roll_sin) * px;
  const auto dot = [&](const float (&m)[3]) { return splat<V>(m[0]) * rx + splat<V>(m[1]) * ry + splat<V>(m[2]); };
  Ray<V> r{dot(j.row_x), dot(j.row_y), dot(j.row_z)};
  const V len = vsqrt(r.dx * r.dx + r.dy * r.dy + r.dz * r.dz);
  // A direction of near-zero length is left as it is rather than divided by it.
  const auto long_enough = len > splat<V>(1e-9f);
  const V div = select(long_enough, len, splat<V>(1.0f));
  r.dx = select(long_enough, r.dx / div, r.dx);
  r.dy = select(long_enough, r.dy / div, r.dy);
  r.dz = select(long_enough, r.dz / div, r.dz);
  return r;
}

// The wall's geometry at distance t along a ray.
template <class V> struct WallPoint {
  V pz, qx, qy, rho, w;
};
// The centre line is taken at the point's own depth, so rho is the distance to it within that z
// slice.
template <class V> LANES_INLINE WallPoint<V> wallAt(const TubeJob& j, const Ray<V>& r, V t) {
  const V px = splat<V>(j.origin[0]) + t * r.dx;
  const V py = splat<V>(j.origin[1]) + t * r.dy;
  const V pz = splat<V>(j.origin[2]) + t * r.dz;
  const PathPoint<V> c = tubePath(pz, j.path_scale);
  const V qx = px - c.x, qy = py - c.y;
  return {pz, qx, qy, vsqrt(qx * qx + qy * qy), c.w};
}

template <class V> struct MarchResult {
  V t;
  V acc[3];
  decltype(V{} < V{}) hit;
};

// Sphere-traces every lane until it hits the wall, passes `far` or uses up the steps, gathering
// the light rings and the fog on the way; finished lanes keep their values.
template <class V> LANES_INLINE MarchResult<V> march(const TubeJob& j, const Ray<V>& r) {
  using M = decltype(V{} < V{});
  const TubePreset& p = *j.preset;
  MarchResult<V> m;
  // Starts just in front of the eye.
  m.t = splat<V>(0.02f);
  for (V& a : m.acc) a = splat<V>(0.0f);
  // 0 == 0 and 0 != 0 give the all-true and all-false masks: every lane starts active and unhit.
  M active = splat<V>(0.0f) == splat<V>(0.0f);
  m.hit = splat<V>(0.0f) != splat<V>(0.0f);
  const float la[3] = {p.light_a.r, p.light_a.g, p.light_a.b};
  const float lb[3] = {p.light_b.r, p.light_b.g, p.light_b.b};
  const float fog[3] = {p.fog.r, p.fog.g, p.fog.b};
  for (uint32_t step_index = 0; step_index < j.max_steps; ++step_index) {
    const WallPoint<V> wp = wallAt(j, r, m.t);
    // Positive while inside the tube; the step walks 70% of it, but at least 0.02.
    const V d = splat<V>(j.radius) - wp.rho;
    const V dz = (wp.pz - splat<V>(j.light_z)) * splat<V>(j.light_falloff);
    // Ring light: full at the light's depth, 1 / 3.2 of it at a scaled distance dz = 1.
    const V Lr = splat<V>(j.light) / (dz * dz * splat<V>(2.2f) + splat<V>(1.0f));
    const V step = vmax(splat<V>(0.7f) * d, splat<V>(0.02f));
    const V s = splat<V>(j.light_falloff) * step;
    const M lit = active & (Lr > splat<V>(0.0001f));
    // Each gain is weighted by the step length s, so longer steps add proportionally more.
    const V ring_a = s * Lr * splat<V>(0.075f), ring_b = s * Lr * Lr * splat<V>(0.045f);
    const V fog_s = splat<V>(0.005f) * s;
    for (int c = 0; c < 3; ++c) {
      V a = select(lit, m.acc[c] + (ring_a * splat<V>(la[c]) + ring_b * splat<V>(lb[c])), m.acc[c]);
      // Fog builds on every active step, lit or not.
      m.acc[c] = select(active, a + fog_s * splat<V>(fog[c]), a);
    }
    // A lane stops before t moves, so a hit keeps the t of the hit point; lanes passing far or
    // running out of steps end with hit false.
    const M hit_now = active & (d < splat<V>(0.02f));
    m.hit = m.hit | hit_now;
    active = active & (d >= splat<V>(0.02f));
    m.t = select(active, m.t + step, m.t);
    active = active & (m.t <= splat<V>(j.far));
    if (!anyLane(active)) break;
  }
  return m;
}

struct DigitLight {
  float ld;
  float lit;
};

// Light of a data digit on one wall cell. With a modulus of 2 or more, only cells whose h >> 10 is
// a multiple of it take part. ld is the pulse strength; lit is 1 where the digit pattern has a bit
// at this point.
DigitLight wallDigit(const TubeJob& j, uint32_t h, float zc, float fz, float fa) {
  if (!(j.data_modulus < 2 || (h >> 10) % j.data_modulus == 0)) return {0.0f, 0.0f};
  // Pulse phase: advances with the beat at data_speed, offset per cell by the low hash bits (less
  // so as data_sync nears 1) and along the tube by data_wave.
  const float v = j.beat * j.data_speed + ((1.0f - j.data_sync) * float(h & 0x3FFu) / 1024.0f - zc * j.data_wave);
  // A sharp pulse at each whole phase that is gone a fifth later; for example, frac 0.1 gives 0.5,
  // so ld = 0.125 data_pulse.
  const float pulse = std::max(1.0f - 5.0f * vfrac(v), 0.0f);
  const float ld = pulse * pulse * 0.5f * j.data_pulse;
  if (!(ld > 0.003f)) return {ld, 0.0f};
  const float gz = fz * j.glyph_scale, ga = fa * j.glyph_scale;
  // Cell-local glyph coordinates, leaving margins of 0.15 along z and 0.14 around; outside that
  // box there is no digit.
  const float gu = (vfrac(gz) - 0.15f) / 0.7f, gv = (vfrac(ga) - 0.14f) / 0.72f;
  if (!(gu >= 0.0f && gu < 1.0f && gv >= 0.0f && gv < 1.0f)) return {ld, 0.0f};
  // Hashes the pulse's whole phase, the glyph cell and the wall cell, so the digit may change with
  // each pulse.
  uint32_t h3 = uint32_t(clampToInt32(v)) * 0x8DA6B343u +
                ((uint32_t(clampToInt32(vfloor(ga))) * 0x83u + uint32_t(clampToInt32(vfloor(gz))) * 7u) ^ h) * 0x1F1F1F1Fu;
  h3 = (h3 ^ (h3 >> 15)) * 0x2C1B3C6Du;
  // Picks one of two patterns and row gv * 7 of seven; bit 4 - gu * 5 takes bit 4 as the leftmost
  // of five columns.
  const uint8_t row = data_digits[(h3 ^ (h3 >> 12)) & 1u][int32_t(gv * 7.0f)];
  return {ld, float((row >> (4 - int32_t(gu * 5.0f))) & 1u)};
}


// What the shading needs from the lanes: the hit point and every transcendental value, worked
// out eight at a time; the rest of the shading is per pixel.
template <class V> struct ShadeInputs {
  WallPoint<V> wp;
  V fog_t;     // exp(-t fog_density)
  V a8;        // angle around the tube in eighths of a turn
  V near_exp;  // exp(-0.1 light_falloff (P.z - light_z))
  V vol[3];    // volume light
};

// a8 maps atan2's -pi..pi onto 0..8. Above 10, tanh is replaced by 1, which it equals in float.
template <class V> LANES_INLINE ShadeInputs<V> shadeInputs(const TubeJob& j, const Ray<V>& r, const MarchResult<V>& m) {
  ShadeInputs<V> in;
  in.wp = wallAt(j, r, m.t);
  in.fog_t = vexp(-m.t * splat<V>(j.fog_density));
  in.a8 = (vatan2(in.wp.qy, in.wp.qx) / splat<V>(two_pi) + splat<V>(0.5f)) * splat<V>(8.0f);
  in.near_exp = vexp(splat<V>(-0.1f) * splat<V>(j.light_falloff) * (in.wp.pz - splat<V>(j.light_z)));
  for (int c = 0; c < 3; ++c) in.vol[c] = select(m.acc[c] > splat<V>(10.0f), splat<V>(1.0f), vtanh(m.acc[c]));
  return in;
}

// Shades one pixel from its march; the same scalar code for both paths.
void shadePixel(const TubeJob& j, const Ray<float>& r, const ShadeInputs<float>& in, bool hit, Color& color_out,
                Color& glow_out) {
  const TubePreset& p = *j.preset;
  const Color V{in.vol[0], in.vol[1], in.vol[2]};
  Color C{}, G{};
  if (hit) {
    const WallPoint<float>& wp = in.wp;
    const float w = wp.w;
    // Fog weight, never below 0.35 of w; it scales only the glow.
    const float K = (0.65f * in.fog_t + 0.35f) * w;
    const float zc = wp.pz / j.cell_length;
    const float a8 = in.a8;
    // a8 is exactly 8 when atan2 returns pi, so it is clamped to sector 7; rings before z = 0 fold
    // into ring 0.
    const int32_t sector = std::min(clampToInt32(vfloor(a8)), 7);
    const int32_t ring = std::max(clampToInt32(vfloor(zc)), 0);
    // Odd cells get a hashed level from 0.82 to 1.18 (past wall_light above 1); even cells get
    // level 0, which is wall_dark.
    const float checker = ((sector + ring) & 1) != 0 ? 1.0f : 0.0f;
    uint32_t h = uint32_t(sector) * 0x8DA6B343u + uint32_t(ring) * 0x1F1F1F1Fu;
    h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    h = h ^ (h >> 12);
    const bool accent = (ring & 7) == 0;
    const float lvl = (float(h & 0xFFu) / 255.0f * 0.36f + 0.82f) * checker;
    Color base = lerp(p.wall_dark, p.wall_light, lvl);
    if (accent) base = base + (p.accent - base) * 0.45f;
    const float fz = vfrac(zc), fa = vfrac(a8);
    const float lw = accent ? 0.242f : 0.11f;
    // Line masks are 1 on a border and fall to 0 at lw (or 0.14) world units from it. La turns the
    // angle fraction into arc length, rho times an eighth of a turn.
    const float Lz = smoothstep(1.0f - j.cell_length * std::min(fz, 1.0f - fz) / lw);
    const float La = smoothstep(1.0f - wp.rho * two_pi * 0.125f * std::min(fa, 1.0f - fa) / 0.14f);
    const float rl = accent ? 2.2f : 1.0f;
    const float dz = wp.pz - j.light_z;
    float amb = j.ambient;
    // Near glow lights only wall beyond the light's depth; ambient is capped at 0.9.
    if (wp.pz > j.light_z) amb = amb + in.near_exp * j.near_glow;
    amb = std::min(amb, 0.9f);
    // Band where the wall is within 0.7 / light_falloff of the light's depth, which is 1.05 with
    // the job's 2/3.
    const float LB = smoothstep(1.0f - vabs(dz) * j.light_falloff / 0.7f) * j.light_band;
    // How squarely the ray meets the wall: the cosine between the ray and the outward radial
    // direction, floored at 0.
    const float nd = std::max((wp.qx * r.dx + wp.qy * r.dy) / std::max(wp.rho, 0.0001f), 0.0f);
    const float WL = (0.8f * nd + 0.38f) * w * j.wall_light_gain;
    Color T = accent ? p.light_a : p.ring_line, E = p.sector_line, D = p.crossing;
    if (j.love_enabled && j.love_amount > 0.0f) {
      const float a = j.love_amount;
      const Color L = j.love_color;
      T = T + (L - T) * a;
      E = E + (L - E) * a;
      // Crossings blend toward halfway between the love colour and white.
      D = D + ((Color{1.0f, 1.0f, 1.0f} - L) * 0.5f + L - D) * a;
    }
    const float sa = (0.65f * checker + 0.35f) * amb;
    Color S = E * (0.18f * La * w * j.edge_gain) + T * (0.26f * Lz * rl * w * j.edge_gain) +
              (p.accent * (0.3f * amb) + (p.accent - base) * sa + base) * WL;
    const DigitLight dl = wallDigit(j, h, zc, fz, fa);
    const Color DC = j.data_color_set ? j.data_color : p.data;
    // For a faint pulse lit is 0, so only 0.16 ld w of the digit colour is added. A stronger pulse
    // with blending on pulls the surface toward the digit colour by at most 0.95 data_blend.
    if (dl.ld <= 0.003f || j.data_blend <= 0.0f) {
      S = S + DC * ((0.55f * dl.lit + 0.16f) * dl.ld * w);
    } else {
      const float a = (0.45f * dl.lit + 0.55f) * w;
      const float m = std::min((0.1f * dl.lit + 0.9f) * dl.ld, 0.95f) * j.data_blend;
      S = S + (DC * a - S) * m;
    }
    C = S + p.light_a * (0.55f * LB * w);
    G = (p.light_b * (0.35f * LB) + p.light_a * (0.7f * LB) + DC * (j.data_glow * dl.ld * (1.05f * dl.lit + 0.25f)) +
         D * (0.6f * j.edge_gain * Lz * La) + E * (0.2f * j.edge_gain * La) + T * (0.3f * j.edge_gain * Lz * rl)) *
        (p.glow_gain * K);
    // Strongest where w is 0, the tube's straight start.
    if (j.end_glow > 0.0f) {
      const float q = j.end_glow * (1.0f - w) * (1.0f - w);
      C = C + j.end_color * (0.55f * q);
      G = G + j.end_color * (0.4f * q);
    }
  } else if (j.end_glow > 0.0f) {
    C = j.end_color * (0.85f * j.end_glow);
    G = j.end_color * (0.75f * j.end_glow);
  }
  // Colour is overwritten and glow is added to. At a = 1 the colour is 0.3 fade_color plus 0.18 of
  // the scene, and glow falls as (1 - a)².
  if (j.fade_amount > 0.0f) {
    const float a = j.fade_amount;
    color_out = j.fade_color * (0.3f * a) + (V * 0.3f + C) * (0.82f * (1.0f - a) + 0.18f);
    glow_out = glow_out + (V * 0.22f + G) * ((1.0f - a) * (1.0f - a));
  } else {
    color_out = V * 0.3f + C;
    glow_out = glow_out + (G + V * 0.22f);
  }
}

// Lane i holds i, giving each lane its own pixel column; the one-lane float stays 0.
template <class V> LANES_INLINE V laneIndices() {
  V v = splat<V>(0.0f);
  if constexpr (sizeof(V) > sizeof(float)) {
    for (int i = 0; i < lane_count; ++i) v[i] = float(i);
  }
  return v;
}

template <class V> LANES_INLINE void renderRows(const TubeJob& j, uint32_t first, uint32_t end) {
  if (first >= end || j.width <= 0) return;
  constexpr int32_t n = int32_t(sizeof(V) / sizeof(float));
  const V offsets = laneIndices<V>();
  for (uint32_t y = first; y < end; ++y) {
    // Ray y counts up from the bottom while canvas rows count down.
    const V flipped = splat<V>(float(j.height - 1 - int32_t(y)));
    Color* color = j.color + uint64_t(y) * uint32_t(j.width);
    Color* glow = j.glow + uint64_t(y) * uint32_t(j.width);
    // A last group running past the width is marched, but only lanes inside the width are written.
    for (int32_t x0 = 0; x0 < j.width; x0 += n) {
      const Ray<V> r = pixelRay(j, splat<V>(float(x0)) + offsets, flipped);
      const MarchResult<V> m = march(j, r);
      const ShadeInputs<V> in = shadeInputs(j, r, m);
      for (int32_t i = 0; i < n && x0 + i < j.width; ++i) {
        const Ray<float> ri{lane(r.dx, i), lane(r.dy, i), lane(r.dz, i)};
        const ShadeInputs<float> ini{{lane(in.wp.pz, i), lane(in.wp.qx, i), lane(in.wp.qy, i), lane(in.wp.rho, i),
                                      lane(in.wp.w, i)},
                                     lane(in.fog_t, i),
                                     lane(in.a8, i),
                                     lane(in.near_exp, i),
                                     {lane(in.vol[0], i), lane(in.vol[1], i), lane(in.vol[2], i)}};
        bool hit;
        if constexpr (n == 1) {
          hit = m.hit;
        } else {
          hit = m.hit[i] != 0;
        }
        shadePixel(j, ri, ini, hit, color[x0 + i], glow[x0 + i]);
      }
    }
  }
}

}  // namespace

// b counts beats at 140 a minute, and u counts from beat 32. bz is the same count taken from
// seconds: 13.714286 s is 32 beats and 0.42857143 s one beat. k is 1 on each even beat and 0 a
// quarter beat later. Each s value is a smoothstep starting at u = its number; g starts at 0.55,
// gains s6 and is cut to 0 by s28.
TubeEnvelopes tubeEnvelopes(float l) {
  const float b = (140.0f * l) / 60.0f;
  const float u = b - 32.0f;
  TubeEnvelopes e;
  e.bz = (l - 13.714286f) / 0.42857143f;
  e.k = std::max(1.0f - 8.0f * frac(e.bz / 2.0f), 0.0f);
  e.s2 = smoothstep((u - 2.0f) / 16.0f);
  e.s4 = smoothstep((u - 4.0f) / 16.0f);
  e.s6 = smoothstep((u - 6.0f) / 16.0f);
  e.s8 = smoothstep((u - 8.0f) / 16.0f);
  e.s12 = smoothstep((u - 12.0f) / 14.0f);
  e.s19 = smoothstep((u - 19.0f) / 5.0f);
  e.s24 = smoothstep((u - 24.0f) / 5.0f);
  e.s28 = smoothstep((u - 28.0f) / 2.5f);
  e.s30 = smoothstep((u - 30.5f) / 1.5f);
  e.f30 = 0.5f * smoothstep(u - 30.25f);
  e.g = (1.0f - e.s28) * (e.s6 + 0.55f);
  return e;
}

TubeJob makeTubeJob(Canvas& canvas, float l, const TubeEnvelopes& e) {
  const float W = float(canvas.width), H = float(canvas.height);
  const float bz = e.bz, g = e.g, k = e.k;
  const float ph = frac(bz / 2.0f);
  const float fb = frac(bz);
  // Camera depth: three units a beat, with 30% of each beat's advance as an ease-out lurch at its
  // start. At bz = n it is 3n; at bz = 0.5 it is 3 (0.3 * 0.875 + 0.35) = 1.8375.
  const float cz = 3.0f * (0.3f * (std::floor(bz) + 1.0f - (1.0f - fb) * (1.0f - fb) * (1.0f - fb)) + 0.7f * bz);
  // Must use the same scale as path_scale, so the camera follows the walls' centre line.
  const auto path = [](float z) { return tubePath<float>(z, 1.5f); };
  const PathPoint<float> here = path(cz), ahead = path(cz + 10.5f);
  // Looks 10.5 units ahead; f[2] = 10.5 / fl is positive, so hl is never zero.
  float f[3] = {ahead.x - here.x, ahead.y - here.y, 10.5f};
  const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (float& c : f) c = c / fl;
  // A slow sway plus a bank against the path's sideways slope between 4.125 and 6.375 units ahead.
  const float roll =
      0.1f * vsin(0.31f * (l - 13.714286f)) - 0.55f * (path(cz + 6.375f).x - path(cz + 4.125f).x) / 2.25f;
  const float hl = std::sqrt(f[0] * f[0] + f[2] * f[2]);
  TubeJob j{};
  j.glow = canvas.glow;
  j.color = canvas.color;
  j.preset = &heartbeat_tube_preset;
  j.roll_sin = vsin(roll);
  // ph runs from 0 to 1 over each two beats. The band, the light ph³ and the light's depth follow
  // it, the light moving from 24 units ahead to the camera.
  j.light_band = g * (0.25f + 0.75f * ph);
  j.row_z[0] = f[0];
  j.row_z[1] = f[1];
  j.row_z[2] = f[2];
  j.roll_cos = vcos(roll);
  j.row_x[0] = -f[2] / hl;
  j.row_x[1] = 0.0f;
  j.row_x[2] = f[0] / hl;
  j.center[0] = W / 2.0f;
  j.center[1] = H / 2.0f;
  j.height_f = H;
  // Field of view and radius swell with the kick k.
  j.fov = 1.0f + 0.12f * std::min(g, 1.4f) * k * k;
  j.radius = 4.0f * (1.0f + 0.06f * g * k);
  j.beat = bz;
  j.width = int32_t(canvas.width);
  j.light = g * ph * ph * ph;
  j.row_y[0] = f[0] * f[1] / hl;
  j.row_y[1] = -hl;
  j.row_y[2] = f[2] * f[1] / hl;
  j.near_glow = 0.55f * g;
  j.ambient = 0.42f * std::clamp(0.7f * e.s4, 0.0f, 1.0f);
  j.origin[0] = here.x;
  j.origin[1] = here.y;
  j.origin[2] = cz;
  j.height = int32_t(canvas.height);
  j.light_z = cz + 24.0f * (1.0f - ph);
  j.path_scale = 1.5f;
  j.light_falloff = 0.6666667f;
  // Equals the camera's advance per beat, so one ring passes per beat.
  j.cell_length = 3.0f;
  j.fog_density = 0.036666665f * (1.0f + 0.9f * e.s2 + e.s28 * (0.75f - 0.9f * e.s2));
  j.far = 69.0f;
  j.max_steps = 78;
  j.wall_light_gain = (1.0f - 0.45f * e.s2) * (1.0f - e.s28);
  j.end_glow = 0.55f * e.s12 * (1.0f - e.s28);
  j.end_color = {1.0f, 0.62f, 0.88f};
  j.data_pulse = (1.0f - e.s30) * (1.0f + 0.6f * e.s8) * (1.0f + 0.1f * e.s28);
  j.data_speed = 0.25f + 0.75f * e.s8 + e.s28 * (1.95f - 0.75f * e.s8);
  j.data_sync = 0.9f * e.s8 + e.s28 * (0.12f - 0.9f * e.s8);
  j.data_wave = 0.28f * e.s8;
  j.data_color = e.f30 <= 0.0f ? Color{0.25f, 0.92f, 1.0f} : Color{0.25f + 0.75f * e.f30, 0.92f + 0.08f * e.f30, 1.0f};
  j.data_color_set = true;
  j.data_glow = (1.0f + 8.7f * e.s8) * (1.0f + 4.75f * e.s28);
  // Until s28 starts, only cells matching modulus 3 show digits; after that, every cell does.
  j.data_modulus = e.s28 <= 0.0f ? 3u : 1u;
  j.glyph_scale = 1.0f;
  j.data_blend = 0.8f + 0.2f * e.s8;
  j.edge_gain = (1.0f + 1.9f * e.s2 + (3.6f - 1.9f * e.s2) * e.s19) * (1.0f - e.s28);
  j.love_color = {1.0f, 0.18f, 0.66f};
  j.love_enabled = true;
  j.love_amount = e.s19;
  j.fade_amount = e.s24 * (1.0f - e.s28);
  j.fade_color = {0.15f, 0.03f, 0.22f};
  return j;
}

// Vector lanes; the one-lane function below runs the same template on plain floats.
LANES_DISPATCH void renderTubeRows(const void* job, uint32_t first, uint32_t end) {
  renderRows<F8>(*static_cast<const TubeJob*>(job), first, end);
}

void renderTubeRowsOneLane(const void* job, uint32_t first, uint32_t end) {
  renderRows<float>(*static_cast<const TubeJob*>(job), first, end);
}
