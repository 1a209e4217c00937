/*
 * Builds a height field that depends only on the params and coordinates: hash01 maps an integer to
 * [0, 1), valueNoise blends the hashes of four cell corners, fbmValueNoise stacks octaves of that
 * noise, and ridgeProfile shapes it into walls around a flat floor. ridgeWave and the two sway
 * functions move the whole valley up and sideways along z.
 */
#include "scenes/closing/landscape_terrain.h"

#include <algorithm>
#include <cmath>

#include "engine/maths.h"

namespace {

constexpr uint32_t lattice_x = 374761393u;
constexpr uint32_t lattice_y = 668265263u;
// Equals lattice_x + lattice_y, so base + lattice_xy hashes cell (i + 1, j + 1).
constexpr uint32_t lattice_xy = 1043026656u;

// floor(v) clamped to +-1e6 as an integer; NaN goes to the low end so the conversion stays defined.
int32_t latticeIndex(float f) {
  if (!(f >= -1000000.0f)) return -1000000;
  if (f > 1000000.0f) return 1000000;
  return int32_t(f);
}

// [0, 1] with NaN taken as 0, so a degenerate height scale cannot poison a bounce.
float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace

float hash01(uint32_t h) {
  h ^= h >> 13;
  h *= 1274126177u;
  // h >> 8 keeps 24 bits and the XOR with h >> 24 stays below 2^24, so the scaled result never
  // reaches 1.
  return float((h >> 8) ^ (h >> 24)) * 0x1p-24f;
}

float valueNoise(float x, float y) {
  const float fx = std::floor(x), fy = std::floor(y);
  const float tx = x - fx, ty = y - fy;
  // Wrapping unsigned arithmetic: negative indices are common.
  const uint32_t i = uint32_t(latticeIndex(fx)), j = uint32_t(latticeIndex(fy));
  const uint32_t base = i * lattice_x + j * lattice_y;
  const float c00 = hash01(base);
  const float c10 = hash01(base + lattice_x);
  const float c01 = hash01(base + lattice_y);
  const float c11 = hash01(base + lattice_xy);
  // The weight 3t² - 2t³ has zero slope at both cell edges, so the blend shows no crease between
  // cells.
  const float sx = (3.0f - 2.0f * tx) * (tx * tx);
  const float sy = (3.0f - 2.0f * ty) * (ty * ty);
  const float a = c00 + (c10 - c00) * sx;
  const float b = c01 + (c11 - c01) * sx;
  return a + (b - a) * sy;
}

float fbmValueNoise(const LandscapeParams& p, float x, float y) {
  if (p.noise_octaves == 0) return 0.0f;
  const uint64_t n = p.noise_octaves < 5 ? p.noise_octaves : 5;
  const float s = float(p.seed & 255u) * 0.37f;
  float sum = 0.0f, weight = 0.0f, amplitude = 1.0f, frequency = 1.0f;
  for (uint64_t i = 0; i < n; ++i) {
    const float o = float(i) * 17.31f + s;
    float v = valueNoise(x * frequency + o, y * frequency - o);
    // Blends v toward the folded value 1 - |2v - 1|, which peaks where v = 0.5; at ridge_mix 1, v
    // = 0.25 becomes 0.5.
    if (p.ridge_mix > 0.0f) v = v + p.ridge_mix * ((1.0f - std::fabs(2.0f * v - 1.0f)) - v);
    sum += v * amplitude;
    weight += amplitude;
    amplitude *= 0.5f;
    frequency *= 2.07f;
  }
  return weight > 0.0f ? sum / weight : 0.0f;
}

float ridgeWave(const LandscapeParams& p, float z) {
  if (p.wave_amp == 0.0f) return 0.0f;
  const float s = std::sin(two_pi * z / p.wave_period);
  const float v = valueNoise(z / p.wave_period * 2.3f, float(p.seed & 63u) + 3.7f);
  return p.wave_amp * ((v - 0.5f) * 1.3f + 0.55f * s);
}

float valleySway(const LandscapeParams& p, float z) {
  return p.sway_amp_a * std::sin(two_pi * z / p.sway_period_a) +
         p.sway_amp_b * std::sin(two_pi * z / p.sway_period_b + 1.7f);
}

float valleySwayCurvature(const LandscapeParams& p, float z) {
  const float wa = two_pi / p.sway_period_a, wb = two_pi / p.sway_period_b;
  return -(p.sway_amp_a * (wa * wa) * std::sin(wa * z) + p.sway_amp_b * (wb * wb) * std::sin(wb * z + 1.7f));
}

float ridgeProfile(const RidgeContext& ctx, float x, float z) {
  const LandscapeParams& p = ctx.params;
  const float a = std::fabs(x);
  // Example: road_width 10 and floor_half_width 8 give e0 = 10.2; wall_width 5 then ramps the mask
  // from |x| = 10.2 to 15.2, and a zero wall width makes it a step at e0.
  const float e0 = std::max(1.02f * p.road_width, p.floor_half_width);
  const float e1 = e0 + p.wall_width;
  float m = e1 == e0 ? (a < e0 ? 0.0f : 1.0f) : smoothstep((a - e0) / (e1 - e0));
  const float share = std::min(std::max(p.flank_peak_share, 0.05f), 1.0f);
  const float pm = e0 + share * (ctx.half_width - e0);
  if (p.flank_boost != 0.0f && pm > e0) m = m * (1.0f + p.flank_boost * smoothstep((a - e0) / (pm - e0)));
  if (p.edge_falloff > 0.0f && ctx.half_width > pm)
    m = m * (1.0f - p.edge_falloff * smoothstep((a - pm) / (ctx.half_width - pm)));
  float h = 0.0f;
  if (m > 0.0005f) {
    float v = fbmValueNoise(p, x / p.noise_scale_x, z / p.noise_scale_z);
    if (p.noise_power != 1.0f) v = std::pow(v, p.noise_power);
    h = p.mountain_height * m * v;
    if (p.bounce > 0.0f) {
      float pulse = 0.0f;
      if (p.pulse_period > 0.0f) {
        // The pulse phase lags by the distance ahead of the camera, so each pulse runs out along z
        // and decays until the next period starts.
        float s = p.pulse_speed > 0.0f ? ctx.time + (z - ctx.camera_z) / p.pulse_speed : ctx.time;
        s = s / p.pulse_period;
        pulse = std::exp(-p.pulse_decay * (s - std::floor(s)));
      }
      // Bounce scales with height relative to mountain_height * bounce_height_share, capped at 1,
      // so low ground barely moves.
      h = h * (1.0f + p.bounce * pulse * clampUnit(h / (p.mountain_height * p.bounce_height_share)));
    }
  }
  if (p.floor_bumps != 0.0f && m < 1.0f) {
    const float bump = fbmValueNoise(p, x / (p.noise_scale_x * 0.32f), z / (p.noise_scale_z * 0.3f));
    // Bumps fade as the wall mask rises; subtracting 0.45 lets them dip below the base as well as
    // rise.
    h += (1.0f - m) * p.floor_bumps * (bump - 0.45f);
  }
  return h;
}
