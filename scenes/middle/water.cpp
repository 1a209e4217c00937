/*
 * Draws water effects over a rendered canvas frame, each pass driven by the beat b: drops falling
 * to the surface, their splashes and rings, refraction and reflection of the rows below the water
 * level, reflections of sprites, and later a ripple band, waterline and rising sparks. Each pass
 * rebuilds the same drops on its own from dropAt's hash of beat slot and index, so the passes
 * agree without sharing drop state. waterLevel lifts the level from 21 rows below the middle to
 * above the top as waterRise goes from 0 to 1 over beats 26 to 32. Refraction and the ripple band
 * read underwater rows from water_scratch, which scratchStart fills, so their displaced reads see
 * the frame as it was before the pass.
 */
#include "scenes/middle/water.h"

#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"
#include "engine/sprite.h"

// Holds a copy of the canvas rows from the first underwater row down, with scratch row y - r0
// holding canvas row y. Its size caps what the displacing passes handle: at most
// water_scratch_width columns and water_scratch_rows rows.
Color water_scratch[water_scratch_width * water_scratch_rows];

namespace {

// Each glow is a fixed multiple of its colour: drop_glow is 0.75 × drop_color (0.26 × 0.75 =
// 0.195), head_glow is 1.05 × foam and side_glow is 0.75 × foam.
constexpr Color drop_color{0.26f, 0.88f, 1.0f};
constexpr Color drop_glow{0.195f, 0.66f, 0.75f};
constexpr Color foam{0.86f, 0.98f, 1.0f};
constexpr Color head_glow{0.903f, 1.029f, 1.05f};
constexpr Color side_glow{0.645f, 0.735f, 0.75f};

// The first factor's argument runs from 0 at b = 2 to 1 at b = 6, and the second's from 0 at b =
// 29 to 1 at b = 32. Drops, splashes and refraction all gate on this value.
float dropEnvelope(float b) { return smoothstep((b - 2.0f) / 4.0f) * (1.0f - smoothstep((b - 29.0f) / 3.0f)); }
// The argument runs from 0 at b = 2 to 1 at b = 5.
float reflectionStrength(float b) { return smoothstep((b - 2.0f) / 3.0f); }

// A drop depends only on its beat slot k and index i (-1 is the slot's lead drop).
struct Drop {
  float o;    // delay after the slot's beat
  float w;    // weight
  float g;    // gain
  float x;    // column
  float y_l;  // row it lands on
};

// The result depends only on k and i, so every pass that calls it with the same slot, index, width
// and level gets the same drop. The lead drop (i = -1) has no delay, a weight of at least 0.55 and
// a gain of 1.2.
Drop dropAt(int32_t k, int32_t i, float W, float Lw) {
  // Unsigned arithmetic wraps, so negative slots and i = -1 still give a defined seed.
  const uint32_t seed = uint32_t(k) * 0x9E3779B9u + 0xA97288EDu + uint32_t(i) * 0x85EBCA6Bu;
  const bool lead = i == -1;
  Drop d;
  // For a hash in [0, 1), the delay is 0, 0.25, 0.5 or 0.75 beats.
  d.o = lead ? 0.0f : std::floor(unitHash(seed + 0xD29u) * 4.0f) * 0.25f;
  const float r = unitHash(seed + 0xD1Du);
  // For r in [0, 1), the weight runs from 0.35 × 0.82 + 0.18 ≈ 0.467 up to just under 1.
  const float w = (0.65f * r * r + 0.35f) * 0.82f + 0.18f;
  d.w = lead ? std::max(w, 0.55f) : w;
  d.g = lead ? 1.2f : 1.0f;
  d.x = W * unitHash(seed + 0xD37u);
  // Heavier drops land lower: w = 0.5 lands 8 rows below the level.
  d.y_l = Lw + 16.0f * d.w;
  return d;
}

// Radius of the ring a drop of weight w spreads at age a.
inline float ringRadius(const Drop& d, float a) { return (0.7f * d.w + 0.3f) * 22.0f * d.g * a; }

// The sideways sway shared by the reflections.
inline float mirrorSway(float row, float b, float d) {
  // The peak amplitude is (1 + 0.35) × 1.8 × 0.74 ≈ 1.8 pixels at depth d = 0, shrinking to 0.35
  // of that at d = 1.
  return (std::sin(two_pi * (row / 7.0f - 0.3f * b)) + 0.35f * std::sin(two_pi * (row / 18.2f + 0.165f * b) + 1.7f)) *
         1.8f * (1.0f - 0.65f * d) * 0.74f;
}

// First underwater row, or -1 when the pass has no room for the rows below level.
int32_t scratchStart(const Canvas& canvas, float level) {
  // Returns -1 when the canvas is wider than the scratch buffer, when no rows lie below the level,
  // or when there are more underwater rows than it holds. For example, level 60.3 on a 100-row
  // canvas gives r0 = 61 and copies 39 rows.
  if (canvas.width > water_scratch_width) return -1;
  const int32_t r0 = std::max(clampToInt32(std::ceil(level)), 0);
  const int64_t rows = int64_t(canvas.height) - r0;
  if (rows <= 0 || rows > int64_t(water_scratch_rows)) return -1;
  const uint64_t w = canvas.width;
  std::copy(canvas.color + uint64_t(r0) * w, canvas.color + uint64_t(canvas.height) * w, water_scratch);
  return r0;
}

// Splats n points around an ellipse with horizontal radius rho and vertical radius ey. n is 4 ×
// rho clamped to 12..220, so rho = 10 gives 40 points. Points above the level are skipped, so a
// ring shows only on the water.
void splatRing(Canvas& canvas, float x, float y, float rho, float ey, float amp, Color c, Color g, float Lw) {
  const int32_t n = int32_t(std::clamp(4.0f * rho, 12.0f, 220.0f));
  for (int32_t j = 0; j < n; ++j) {
    const float th = two_pi * float(j) / float(n);
    const float py = y + ey * std::sin(th);
    if (py < Lw) continue;
    // The weight factor runs from 0.55 at sin(th) = -1 (the upper half) to 1 at sin(th) = 1, so
    // the lower half of the ring is brighter.
    splatBilinear(canvas, c, g, x + rho * std::cos(th), py, amp * (0.55f + 0.45f * (0.5f * std::sin(th) + 0.5f)));
  }
}

}  // namespace

float waterRise(float b) {
  // The negated test also returns 0 for NaN. Below b = 26 the clamp gives 0, and b = 29 gives
  // 0.5^1.8 ≈ 0.287.
  if (!(b < 32.0f)) return 0.0f;
  return std::pow(std::clamp((b - 26.0f) / 6.0f, 0.0f, 1.0f), 1.8f);
}

float waterLevel(float b, float H) {
  const float half = H * 0.5f + 0.0f;
  // The level is (21 + H/2)(1 − rise) − 10 × rise. With H = 200 it is row 121 at rise 0, about
  // 83.4 at rise 0.287, and −10 at rise 1.
  float Lw = (21.0f + half) - (21.0f + half + 10.0f) * waterRise(b);
  // A level within 0.02 of the exact middle is moved 0.02 up, so the result never equals H/2.
  if (std::fabs(Lw - half) < 0.02f) Lw = Lw - 0.02f;
  return Lw;
}

// Adds color and glow to the four pixels around (x, y) with bilinear shares of weight. For x =
// 10.25 and y = 4.5 the shares are 0.375, 0.125, 0.375 and 0.125 for (10,4), (11,4), (10,5) and
// (11,5). The negated test skips weights of 0.002 or less and NaN.
void splatBilinear(Canvas& canvas, Color color, Color glow, float x, float y, float weight) {
  if (!(weight > 0.002f)) return;
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  // Past these the four pixels are all off the canvas (and NaN fails too).
  if (!(fx0 >= -1.0f && fx0 < float(canvas.width) && fy0 >= -1.0f && fy0 < float(canvas.height))) return;
  const int32_t x0 = int32_t(fx0), y0 = int32_t(fy0);
  const float fx = x - fx0, fy = y - fy0;
  const float wt[4] = {(1.0f - fx) * (1.0f - fy) * weight, fx * (1.0f - fy) * weight, (1.0f - fx) * fy * weight,
                       fx * fy * weight};
  for (int32_t n = 0; n < 4; ++n) {
    // Bit 0 of n picks the x offset and bit 1 the y offset, matching the order of wt.
    const int32_t px = x0 + (n & 1), py = y0 + (n >> 1);
    if (px < 0 || py < 0 || px >= int32_t(canvas.width) || py >= int32_t(canvas.height)) continue;
    if (!(wt[n] > 0.002f)) continue;
    Color& c = canvas.at(uint32_t(px), uint32_t(py));
    c = c + color * wt[n];
    Color& g = canvas.glowAt(uint32_t(px), uint32_t(py));
    g = g + glow * wt[n];
  }
}

// Slot k's drop falls for T beats and ends at time k + o. The slot range from floor(b) to ceil(b +
// 0.8) + 1 covers every fall that could be under way.
void drawFallingDrops(Canvas& canvas, float b) {
  const float D = dropEnvelope(b);
  if (!(D > 0.002f)) return;
  const float W = float(canvas.width), Lw = waterLevel(b, float(canvas.height));
  const int32_t k1 = clampToInt32(std::ceil(b + 0.8f)) + 1;
  for (int32_t k = clampToInt32(std::floor(b)); k <= k1; ++k) {
    for (int32_t i = -1; i <= 2; ++i) {
      const Drop d = dropAt(k, i, W, Lw);
      // Heavier drops fall faster: T is 0.64 beats at w = 1 and about 0.875 beats at w = 0.467.
      const float T = (1.35f - 0.55f * d.w) * 0.8f;
      const float p = (b - (float(k) + d.o - T)) / T;
      if (!(p > 0.0f && p < 1.0f)) continue;
      const float Y = 16.0f * d.w + Lw;
      const float p2 = p * p;
      // y = Y p² (0.65 + 0.35(3 − 2p)) starts at row 0 and reaches Y, the drop's landing row, at p
      // = 1.
      const float y = p2 * Y * 0.65f + (3.0f - 2.0f * p) * Y * p2 * 0.35f;
      // The brightness ramps up over the first eighth of the fall.
      const float B = std::min(8.0f * p, 1.0f) * (0.7f * d.w + 0.3f) * (2.0f * D) * d.g;
      // The trail has floor(n) + 1 splats, each one row higher than the last, fading as (1 − j/(n
      // + 1))². For example, w = 0.5 and g = 1 give n = 7, which makes 8 splats.
      const float n = std::max(14.0f * d.w * d.g, 1.0f);
      // The side columns appear only for heavier drops. w = 0.8 gives hw = 0.56 pixels, and with g
      // = 1 the threshold is about w = 0.4625.
      const float hw = (d.w - 0.45f) * 1.6f * d.g;
      for (int32_t j = 0; float(j) <= n; ++j) {
        const float f = 1.0f - float(j) / (n + 1.0f);
        const float Bj = B * f * f;
        const float yj = y - float(j);
        splatBilinear(canvas, drop_color, drop_glow, d.x, yj, 0.8f * Bj);
        if (hw > 0.02f) {
          splatBilinear(canvas, drop_color, drop_glow, d.x - hw, yj, 0.42f * Bj);
          splatBilinear(canvas, drop_color, drop_glow, d.x + hw, yj, 0.42f * Bj);
        }
      }
      splatBilinear(canvas, foam, head_glow, d.x, y, B);
      if (hw > 0.02f) {
        splatBilinear(canvas, foam, side_glow, d.x - hw, y, 0.5f * B);
        splatBilinear(canvas, foam, side_glow, d.x + hw, y, 0.5f * B);
      }
    }
  }
}

// Darkens each row below the level and, within 24 rows of it, blends in a swayed copy of a row
// above. Depth o maps to source row L − o/0.65. For example, L = 80.4 and y = 90 give o = 9.6, src
// = 66 and F = 0.6^1.6 ≈ 0.44.
void reflectWaterBand(Canvas& canvas, float b) {
  const float R = reflectionStrength(b);
  if (!(R > 0.003f)) return;
  const uint32_t w = canvas.width;
  const int32_t H = int32_t(canvas.height);
  const float L = waterLevel(b, float(canvas.height));
  const int32_t top = clampToInt32(std::ceil(L));
  if (H <= 0 || H <= top) return;
  const float rise = waterRise(b);
  // With R = 1 this is 0.4 × rise + 0.5. The darkening fades in over the first 3 rows below the
  // level, and glow is darkened half as much as colour.
  const float A0 = (0.9f - 0.5f * R) * rise + 0.5f * R;
  for (int32_t y = std::max(top, 0); y < H; ++y) {
    const float o = float(y) - L;
    // When L is a whole number, row top sits exactly on the level and is left alone.
    if (!(o > 0.0f)) continue;
    const float q = std::min(o / 3.0f, 1.0f);
    const float a = A0 * q, a2 = 0.5f * A0 * q;
    const float d = o / 24.0f;
    const int32_t src = clampToInt32(std::round(L - o / 0.65f));
    const bool mirrors = d < 1.0f && src >= 0;
    const float F = mirrors ? std::pow(1.0f - d, 1.6f) : 0.0f;
    const int32_t shift = clampToInt32(std::round(mirrorSway(float(y), b, d)));
    Color* row = canvas.color + uint64_t(y) * w;
    Color* glow = canvas.glow + uint64_t(y) * w;
    // src lies above y, so rows this pass rewrote earlier are read rewritten.
    const Color* from = mirrors ? canvas.color + uint64_t(src) * w : nullptr;
    for (uint32_t x = 0; x < w; ++x) {
      glow[x] = glow[x] * (1.0f - a2);
      const Color c = row[x] * (1.0f - a);
      if (mirrors) {
        const int64_t sx = std::clamp<int64_t>(int64_t(x) + shift, 0, int64_t(w) - 1);
        const Color M = from[sx] * 0.6f;
        glow[x] = glow[x] + M * (0.7f * F);
        row[x] = c + (M - c) * R * F;
      } else {
        row[x] = c;
      }
    }
  }
}

// Mirrors each sprite above the level to L + 0.65 × o, the inverse of the band's o/0.65 mapping,
// and fills a sprite-sized box there. For example, a sprite at y = 60 with L = 80 lands at ry =
// 93, with d ≈ 0.542 and F ≈ 0.287.
void reflectSprites(Canvas& canvas, float b, uint32_t count) {
  const float R = reflectionStrength(b);
  if (!(R > 0.001f)) return;
  const float L = waterLevel(b, float(canvas.height));
  const int32_t top = clampToInt32(std::ceil(L));
  const float wf = float(canvas.width), hf = float(canvas.height);
  count = std::min(count, max_sprites);
  for (uint32_t n = 0; n < count; ++n) {
    const Sprite& s = sprite_list[n];
    const float o = L - s.y;
    if (!(o > 0.0f)) continue;
    const float ry = L + 0.65f * o;
    const float d = (ry - L) / 24.0f;
    if (!(d < 1.0f)) continue;
    const float F = std::pow(1.0f - d, 1.6f);
    const float rx = s.x + mirrorSway(std::floor(ry), b, d);
    const float half = 0.5f * s.size;
    const float fx0 = std::floor(rx - half), fx1 = std::floor(rx + half);
    const float fy0 = std::floor(ry - half), fy1 = std::floor(ry + half);
    if (!std::isfinite(fx0) || !std::isfinite(fx1) || !std::isfinite(fy0) || !std::isfinite(fy1)) continue;
    // Clamped just past the canvas before converting: huge bounds stay defined and off-canvas.
    int32_t x0 = int32_t(std::clamp(fx0, -2.0f, wf + 2.0f)), x1 = int32_t(std::clamp(fx1, -2.0f, wf + 2.0f));
    int32_t y0 = int32_t(std::clamp(fy0, -2.0f, hf + 2.0f)), y1 = int32_t(std::clamp(fy1, -2.0f, hf + 2.0f));
    // A box that rounds to nothing still spans two columns or rows.
    if (x1 <= x0) x1 = x0 + 1;
    if (y1 <= y0) y1 = y0 + 1;
    // Keeps the reflection from starting above the first underwater row.
    y0 = std::max(y0, top);
    if (y0 > y1) continue;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, int32_t(canvas.width) - 1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, int32_t(canvas.height) - 1);
    // Small sprites reflect more dimly: size 0.5 gives kk = 0.25.
    const float kk = std::clamp(s.size * s.size, 0.25f, 1.0f);
    const Color target = s.color * (0.6f * R * kk);
    const Color glow_add = s.glow * (0.95f * R * F * kk);
    for (int32_t y = y0; y <= y1; ++y) {
      for (int32_t x = x0; x <= x1; ++x) {
        Color& c = canvas.at(uint32_t(x), uint32_t(y));
        c = c + (target - c) * F;
        Color& g = canvas.glowAt(uint32_t(x), uint32_t(y));
        g = g + glow_add;
      }
    }
  }
}

// Collects up to 32 rings aged between 0 and 1.7 beats. For each underwater pixel it sums Gaussian
// bands around each ring's ellipse into a displacement and a brightness, then reads the displaced
// pixel from the scratch copy. Rings past the 32nd are dropped.
void refractImpacts(Canvas& canvas, float b) {
  const float D = dropEnvelope(b);
  if (!(D > 0.002f)) return;
  const float Lw = waterLevel(b, float(canvas.height));
  const int32_t r0 = scratchStart(canvas, Lw);
  if (r0 < 0) return;
  const uint32_t w = canvas.width;
  const int32_t H = int32_t(canvas.height);
  // The rings of this frame, worked out once.
  struct Ring {
    float x, y, e, rho, g, fade;
  };
  Ring rings[32];
  int32_t count = 0;
  const int32_t k1 = clampToInt32(std::ceil(b)) + 1;
  for (int32_t k = clampToInt32(std::floor(b - 1.7f)) - 1; k <= k1; ++k) {
    for (int32_t i = -1; i <= 2; ++i) {
      const Drop d = dropAt(k, i, float(w), Lw);
      const float a = b - (float(k) + d.o);
      if (!(a > 0.0f && a <= 1.7f)) continue;
      const float rho = ringRadius(d, a);
      // Rings under 0.6 pixels are too small to draw.
      if (rho < 0.6f) continue;
      const float f = 1.0f - a / 1.7f;
      // e is the ellipse's vertical-to-horizontal ratio, from 0.1 for a weightless drop up to
      // 0.44. The fade is (1 − a/1.7)².
      if (count < 32) rings[count++] = {d.x, d.y_l, 0.1f + 0.34f * d.w, rho, d.g, f * f};
    }
  }
  for (int32_t y = r0; y < H; ++y) {
    Color* row = canvas.color + uint64_t(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      float dX = 0.0f, dY = 0.0f, I = 0.0f;
      for (int32_t n = 0; n < count; ++n) {
        const Ring& r = rings[n];
        // Dividing by e stretches the ellipse into a circle, so dist is compared directly with
        // rho.
        const float ex = float(x) - r.x, ey = (float(y) - r.y) / r.e;
        const float dist = std::sqrt(ex * ex + ey * ey);
        if (dist < 0.5f) continue;
        const float q = (dist - r.rho) / 2.6f;
        // The band is measured in units of 2.6 pixels and ignored past 2.5 units, where exp(−6.25)
        // ≈ 0.002.
        if (std::fabs(q) > 2.5f) continue;
        const float A = r.g * std::exp(-(q * q)) * r.fade;
        I += A;
        dX += 6.0f * A * q * ex / dist;
        dY += 6.0f * A * q * r.e * ey / dist;
      }
      // Pixels with no noticeable displacement or brightening keep their colour.
      if (std::fabs(dX) < 0.05f && std::fabs(dY) < 0.05f && I < 0.02f) continue;
      const float sx = std::clamp(std::round(float(x) - dX), 0.0f, float(w) - 1.0f);
      // Clamped to [r0, H − 1] so the index stays inside the copied rows.
      const float sy = std::clamp(std::round(float(y) - dY), float(r0), float(H) - 1.0f);
      const Color src = water_scratch[uint64_t(int32_t(sy) - r0) * w + uint32_t(int32_t(sx))];
      // Brightness is capped at 1 + 1.1 × 1.6 = 2.76 times the source.
      row[x] = src * (1.0f + 1.1f * std::min(I, 1.6f));
    }
  }
}

// For each drop aged 0 to 1.7 beats, draws three layers: a foam flash at the landing point for
// 0.18 beats, three droplets thrown up for 0.55 beats, and two rings, the inner one at 0.52 of the
// outer's size.
void drawSplashes(Canvas& canvas, float b) {
  const float D = dropEnvelope(b);
  if (!(D > 0.002f)) return;
  const float W = float(canvas.width), Lw = waterLevel(b, float(canvas.height));
  const int32_t k1 = clampToInt32(std::ceil(b)) + 1;
  for (int32_t k = clampToInt32(std::floor(b - 1.7f)) - 1; k <= k1; ++k) {
    for (int32_t i = -1; i <= 2; ++i) {
      const Drop d = dropAt(k, i, W, Lw);
      const float a = b - (float(k) + d.o);
      if (a < 0.0f || a > 1.7f) continue;
      const float f = 1.0f - std::min(a / 0.18f, 1.0f);
      if (f > 0.0f) {
        const float A = 1.8f * D * f * f * d.g * (0.6f * d.w + 0.4f);
        splatBilinear(canvas, foam, {1.376f, 1.568f, 1.6f}, d.x, d.y_l, A);
        splatBilinear(canvas, foam, {1.032f, 1.176f, 1.2f}, d.x - 1.0f, d.y_l, 0.45f * A);
        splatBilinear(canvas, foam, {1.032f, 1.176f, 1.2f}, d.x + 1.0f, d.y_l, 0.45f * A);
      }
      if (D > 0.001f && a < 0.55f) {
        const float u = a / 0.55f;
        // The droplets follow a parabola peaking at u = 0.5 with height 4 × g × w. A lead drop
        // with w = 0.55 rises 2.64 rows.
        const float h = 16.0f * d.g * d.w * (u - u * u);
        const float B = D * d.g * (1.0f - u) * (0.65f * d.w + 0.35f);
        for (uint32_t j = 0; j < 3; ++j) {
          const uint32_t seed = 31u * uint32_t(k) + 7u * uint32_t(i) + 0xD12u + j;
          // The spread is ±2.5 × g. Wider-flung droplets drift further sideways as u grows and
          // rise less high.
          const float sigma = (unitHash(seed) - 0.5f) * 5.0f * d.g;
          splatBilinear(canvas, foam, side_glow, d.x + sigma * (u + 0.3f), d.y_l - (1.0f - 0.1f * std::fabs(sigma)) * h,
                        0.7f * B);
        }
      }
      if (1.9f * D > 0.001f) {
        const float rho = ringRadius(d, a);
        if (rho < 0.6f) continue;
        const float ey = (0.34f * d.w + 0.1f) * rho;
        const float fade = 1.0f - a / 1.7f;
        const float amp = 1.9f * D * d.g * fade * fade * (0.65f * d.w + 0.35f);
        if (amp <= 0.004f) continue;
        // The ring colour shifts from (0.4, 0.94, 1.0) to (1.0, 0.26, 0.7). The smoothstep
        // argument reaches 1 at age 1.275 beats.
        const float sm = smoothstep((a / 1.7f) / 0.75f);
        const Color C{0.4f + 0.6f * sm, 0.94f - 0.68f * sm, 1.0f - 0.3f * sm};
        const Color G = C * 0.6f;
        splatRing(canvas, d.x, d.y_l, rho, ey, amp, C, G, Lw);
        splatRing(canvas, d.x, d.y_l, 0.52f * rho, 0.52f * ey, amp * 0.45f, C, G, Lw);
      }
    }
  }
}

void drawRippleBand(Canvas& canvas, float b, float level, float s) {
  if (!(s > 0.002f)) return;
  const int32_t r0 = scratchStart(canvas, level);
  if (r0 < 0) return;
  const uint32_t w = canvas.width;
  // At s = 1 the tint is (0.337, 0.83, 1.0), which cuts red and green.
  const Color tint{1.0f - 0.663f * s, 1.0f - 0.17f * s, 1.0f};
  for (int32_t y = r0; y < int32_t(canvas.height); ++y) {
    const float o = float(y) - level;
    const float phi = (o / 13.0f + 0.5f * b) * two_pi;
    const int32_t shift =
        clampToInt32(std::round((std::sin(phi) + 0.45f * std::sin(2.13f * phi + 1.7f)) * std::min(o / 20.0f, 1.0f) * 3.4f * s));
    const Color* src = water_scratch + uint64_t(y - r0) * w;
    Color* row = canvas.color + uint64_t(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      const int64_t sx = std::clamp<int64_t>(int64_t(x) - shift, 0, int64_t(w) - 1);
      row[x] = src[sx] * tint;
    }
  }
}

// Draws a wavy line along level + wave(x), with up to 1.1 rows of swing, plus a fainter line one
// row below, then 14 hashed foam glints that drift slowly and twinkle. A level above −3, such as
// the −8 used from beat 32 to 48, draws nothing.
void drawWaterline(Canvas& canvas, float b, float level, float s) {
  if (!(s > 0.003f) || level < -3.0f || level >= float(canvas.height)) return;
  const float c = 0.95f * s;
  const auto wave = [b](float x) {
    return 0.7f * std::sin(two_pi * (x / 37.0f + 0.35f * b)) + 0.4f * std::sin(two_pi * (x / 13.0f - 0.5f * b));
  };
  const Color line{0.72f, 0.97f, 1.0f};
  for (uint32_t x = 0; x < canvas.width; ++x) {
    const float y = level + wave(float(x));
    splatBilinear(canvas, line, {0.702f, 0.94575f, 0.975f}, float(x), y, c);
    splatBilinear(canvas, line, {0.27f, 0.36375f, 0.375f}, float(x), y + 1.0f, 0.3f * c);
  }
  uint32_t s0 = 44701u;
  for (int32_t n = 0; n < 14; ++n, s0 += 0x9E3779B9u) {
    // Each glint drifts by (hash − 0.5) × 0.06 of the width per beat, wrapping through frac.
    const float sx = frac(unitHash(s0 - 6u) + (unitHash(s0 - 10u) - 0.5f) * 0.06f * b) * float(canvas.width);
    const float sy = level + wave(sx);
    const float weight =
        (0.45f * std::sin(6.28f * unitHash(s0) + (5.0f * unitHash(s0 - 2u) + 3.0f) * b) + 0.55f) * 1.5f * c;
    splatBilinear(canvas, foam, {1.161f, 1.323f, 1.35f}, sx, sy, weight);
  }
}

// Each beat slot launches seven sparks from the bottom row at hashed times. They rise 38.5 to
// 101.5 rows per beat for up to 1.4 beats and are dropped once they pass 2 rows above the level.
void drawRisingSparks(Canvas& canvas, float b, float level, float s) {
  if (!(s > 0.003f)) return;
  const float W = float(canvas.width), H = float(canvas.height);
  const Color spark{0.55f, 0.95f, 1.0f};
  constexpr float m_gain = 0.55f * 0.6f;
  const int32_t k1 = clampToInt32(std::ceil(b)) + 1;
  for (int32_t k = clampToInt32(std::floor(b - 1.4f)) - 1; k <= k1; ++k) {
    const uint32_t slot = uint32_t(k + 1) * 0x27D4EB2Du + 0x1B2EB800u;
    for (uint32_t m = 0; m < 7; ++m) {
      const uint32_t sp = slot + m * 0x165667B1u;
      const float a = b - (float(k) + unitHash(sp - 22u));
      if (!(a > 0.0f && a <= 1.4f)) continue;
      const float y = H - 70.0f * (0.55f + 0.9f * unitHash(sp - 18u)) * a;
      if (y < level - 2.0f || y > H) continue;
      const float x = W * unitHash(sp - 6u) + (2.0f * unitHash(sp - 10u) + 1.0f) * std::sin(6.28f * unitHash(sp - 14u) + 9.0f * a);
      const float mm = 1.5f * unitHash(sp) + 0.6f;
      const float weight = (m_gain * mm + 0.45f) * (1.0f - a / 1.4f) * 1.7f * s;
      splatBilinear(canvas, spark, {0.28875f, 0.49875f, 0.525f}, x, y, weight);
      // Sparks with mm above 1.4 (a hash above about 0.533) get extra splats to the left, right
      // and above.
      if (mm > 1.4f) {
        const Color g{0.20625f, 0.35625f, 0.375f};
        splatBilinear(canvas, spark, g, x - 1.0f, y, 0.45f * weight);
        splatBilinear(canvas, spark, g, x + 1.0f, y, 0.45f * weight);
        splatBilinear(canvas, spark, g, x, y - 1.0f, 0.35f * weight);
      }
    }
  }
}

// The beat picks one of three windows. Before beat 32 the overlays follow the rising level with a
// strength of about waterRise. From 32 to 48 the level is fixed above the top at full strength.
// From 48 to 52 the level falls quadratically from −8 to H + 8 while the strength fades. After
// beat 52 nothing is drawn.
void drawWaterOverlays(Canvas& canvas, float b) {
  const float H = float(canvas.height);
  float level, strength;
  if (b < 32.0f) {
    level = waterLevel(b, H);
    strength = std::pow(std::clamp((b - 0.0001f - 26.0f) / 6.0f, 0.0f, 1.0f), 1.8f);
  } else if (b < 48.0f) {
    level = -8.0f;
    strength = 1.0f;
  } else if (b < 52.0f) {
    const float x = (b - 48.0f) / 4.0f;
    // For example, at b = 50 with H = 200: x = 0.5, so the level is 216 × 0.25 − 8 = 46.
    level = (H + 16.0f) * x * x - 8.0f;
    strength = 1.0f - smoothstep((x - 0.55f) / 0.45f);
  } else {
    return;
  }
  if (!(strength > 0.002f)) return;
  drawRippleBand(canvas, b, level, strength);
  drawWaterline(canvas, b, level, strength);
  drawRisingSparks(canvas, b, level, strength);
}
