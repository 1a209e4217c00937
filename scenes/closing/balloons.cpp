/*
 * Draws hot-air balloons: a halo in the glow plane under a 24 x 21 bitmap sampled at the balloon's
 * size, rows coloured as top, body and ropes. balloonPose only computes where a rising balloon is
 * and how bright: it rises from below the bottom edge to above the top over its life and is shoved
 * outward near the rocket launch point and near a flash. drawLargeBalloons moves the two large
 * balloons up and inward on the scene beat and lays their sparkles before them, so the balloons
 * cover the sparkles.
 */
#include "scenes/closing/balloons.h"

#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"
#include "scenes/closing/sky_effects.h"

namespace {

constexpr float night_start = 23.571428f;  // scene seconds of scene beat 55

// Moves the pixel toward c by k and adds light to its glow.
inline void lerpPixel(Canvas& canvas, int64_t x, int64_t y, Color c, float k, Color light) {
  // No bounds check; callers pass pixels already inside the canvas.
  const uint64_t i = uint64_t(y) * canvas.width + uint64_t(x);
  canvas.color[i] = canvas.color[i] + (c - canvas.color[i]) * k;
  canvas.glow[i] += light;
}

// 220 sparkles: even k around the left balloon, odd k around the right one. Each sits in a disc of
// radius 19.8 L lifted 2.52 L above the balloon's point and wobbles with s. Its twinkle w gives a
// flash f only when w is above 0.86.
void drawSparkles(Canvas& canvas, float s, float x1, float y1, float x2, float y2, float L, float e) {
  const float R = 24.0f * 0.5f * 1.65f * L;
  const float lift = 21.0f * 0.12f * L;
  const float span = std::max(x2 - x1, 1.0f);
  for (uint32_t k = 0; k < 220; ++k) {
    const uint32_t H = lowbias32(913u + k * 0x9E3779B1u);
    const bool left = k % 2 == 0;
    const float xi = left ? x1 : x2, yi = left ? y1 : y2;
    // The square root of a uniform value spreads the points evenly over the disc's area rather
    // than crowding the centre.
    const float r = R * std::sqrt(unitHash(H >> 4));
    const float a = two_pi * unitHash(lowbias32(H));
    const float x = xi + r * std::cos(a) + 1.6f * std::sin(two_pi * unitHash(H >> 9) + (unitHash(H >> 7) + 0.5f) * s);
    const float y = yi - lift + 0.92f * r * std::sin(a) +
                    1.2f * std::cos(two_pi * unitHash(H >> 13) + (unitHash(H >> 11) + 0.4f) * s);
    uint32_t px, py;
    if (!pixelIndex(x, canvas.width, px) || !pixelIndex(y, canvas.height, py)) continue;
    // Colour shifts with position between the two balloons: (0.78, 0.4, 1) at the left one to
    // (0.4, 0.72, 1) at the right.
    const float q = std::clamp((x - x1) / span, 0.0f, 1.0f);
    const Color base{0.78f - 0.38f * q, 0.4f + 0.32f * q, 1.0f};
    const float w = 0.5f + 0.5f * std::sin(two_pi * (unitHash(H >> 20) + (1.4f + 2.6f * unitHash(H >> 17)) * s));
    const float f = smoothstep((w - 0.86f) / 0.14f);
    const Color c = base + (Color{1.0f, 1.0f, 1.0f} - base) * (0.6f * f);
    const float soft = (0.35f + 0.65f * w) * 0.14f;
    lerpPixel(canvas, px, py, c, std::min((soft + f) * e, 1.0f) * 0.9f, c * ((0.1f * soft + 0.85f * f) * e));
    // Only strong flashes (f above 0.5) also light the four neighbours, each checked against the
    // canvas edges.
    if (!(f > 0.5f)) continue;
    const float j = (f - 0.5f) * 2.0f * e;
    const int64_t nx[4] = {px - 1, px + 1, px, px}, ny[4] = {py, py, py - 1, py + 1};
    for (int n = 0; n < 4; ++n) {
      if (nx[n] < 0 || ny[n] < 0 || nx[n] >= int64_t(canvas.width) || ny[n] >= int64_t(canvas.height)) continue;
      lerpPixel(canvas, nx[n], ny[n], c, 0.45f * j, c * (0.3f * j));
    }
  }
}

}  // namespace

BalloonGrid balloonGrid(float size) {
  // Size 1 gives 24 x 21 and size 0.62 gives ceil(14.88) = 15 by ceil(13.02) = 14. NaN fails the
  // comparisons and gives 0 x 0.
  const float cols = std::ceil(24.0f * size), rows = std::ceil(21.0f * size);
  // Nothing larger than a few canvases is ever drawn; the cap keeps the integers sound.
  if (!(cols > 0.0f && rows > 0.0f) || !(cols < 100000.0f && rows < 100000.0f)) return {0, 0};
  return {int32_t(cols), int32_t(rows)};
}

void drawBalloon(Canvas& canvas, Color colour, float x, float y, float size, float alpha, float glow) {
  // Halo around the envelope.
  const float m = 0.62f * 24.0f * size;
  // The halo's radius is 14.88 size, centred 3.78 size above y, with a (1 - e)^2 falloff to its
  // rim.
  const float cx = x, cy = y - 10.5f * size + 6.72f * size;
  int64_t x_lo, x_hi, y_lo, y_hi;
  if (m > 0.0f && boxRange(cx, m, canvas.width, x_lo, x_hi) && boxRange(cy, m, canvas.height, y_lo, y_hi)) {
    const Color halo = colour * (0.3f * alpha * glow);
    for (int64_t py = y_lo; py <= y_hi; ++py) {
      for (int64_t px = x_lo; px <= x_hi; ++px) {
        const float ex = (float(px) - cx) / m, ey = (float(py) - cy) / m;
        const float e = ex * ex + ey * ey;
        if (!(e < 1.0f)) continue;
        canvas.glow[uint64_t(py) * canvas.width + uint64_t(px)] += halo * ((1.0f - e) * (1.0f - e));
      }
    }
  }

  const BalloonGrid grid = balloonGrid(size);
  const float x0 = x - 12.0f * size, y0 = y - 10.5f * size;
  const Color top = (colour * 0.45f + Color{0.55f, 0.55f, 0.55f}) * alpha;
  const Color body = colour * alpha;
  const Color ropes = colour * 0.7f * alpha;
  for (int32_t j = 0; j < grid.rows; ++j) {
    // Source row R is floor(j / size). Rounding up in balloonGrid can make R reach past the
    // bitmap's last row 20, so those rows are skipped.
    const int64_t R = int64_t(float(j) / size);
    if (R > 20) continue;
    uint32_t Y;
    if (!pixelIndex(float(j) + y0, canvas.height, Y)) continue;
    // Rows 0 and 1 take the whitened top, rows 2 to 10 the body and rows 11 to 20 the dimmer
    // ropes; rows below 11 glow at 0.55 and the rope rows at 0.3.
    const float k = (R < 11 ? 0.55f : 0.3f) * alpha * glow;
    const Color light = colour * k;
    const Color fill = R <= 1 ? top : (R <= 10 ? body : ropes);
    const uint32_t bits = balloon_bitmap[R];
    for (int32_t i = 0; i < grid.columns; ++i) {
      const int64_t C = int64_t(float(i) / size);
      // Bitmap bits are read from the most significant end: column 0 is bit 23.
      if (C > 23 || !((bits >> (23 - C)) & 1u)) continue;
      uint32_t X;
      if (!pixelIndex(float(i) + x0, canvas.width, X)) continue;
      const uint64_t idx = uint64_t(Y) * canvas.width + uint64_t(X);
      canvas.color[idx] = fill;
      canvas.glow[idx] += light;
    }
  }
}

BalloonPose balloonPose(const BalloonSpec& balloon, float s, float b, float fade, float width, float height,
                        float flash_strength, float flash_x, float flash_y) {
  BalloonPose pose{false, 0, 0, 0, 0, 0};
  // n is seconds since night began. The pose stays not drawn before the balloon's start or once
  // the fade is 0.001 or less.
  const float n = s - night_start;
  if (!(fade > 0.001f) || !(n >= balloon.start)) return pose;
  // Far balloons (nearness 0) live 21 s and near ones 9.5 s.
  const float life = 21.0f - 11.5f * balloon.nearness;
  const float p = (n - balloon.start) / life;
  if (!(p < 1.0f)) return pose;
  const float size = 0.62f + 0.48f * balloon.nearness;
  const float brightness = 0.55f + 0.45f * balloon.nearness;
  const float h = 21.0f * size + 6.0f;
  float x = balloon.x_fraction * width + balloon.sway * std::sin(balloon.sway_rate * n + balloon.phase);
  // As p goes from 0 to 1, y runs from height + h, just under the bottom, to -h, just over the
  // top.
  float y = (height + h) - p * (2.0f * h + height);
  // The balloon fades in over the first 5% of its life and out over the last 7%.
  const float v = smoothstep(p / 0.05f) * smoothstep((1.0f - p) / 0.07f);
  if (!(v > 0.001f)) return pose;
  float g = 0.72f + (0.18f + 0.18f * balloon.nearness) * std::sin(two_pi * (b - 55.0f) + balloon.phase);

  // Shoved aside by the city rocket's launch...
  const float Px = width - globe_inset + 25.667532f, Py = height - globe_inset - city_rise;
  // The push runs from about beat 69 to 77.5. At q = 1, a balloon inside the 30-pixel circle is
  // moved out to its edge: at r = 10 it moves 20 outward.
  const float q = smoothstep((b - 69.0f) / 1.5f) * (1.0f - smoothstep((b - 75.5f) / 2.0f));
  if (q > 0.001f) {
    const float r = std::hypot(x - Px, y - Py) + 0.001f;
    if (r < 30.0f) {
      x += (x - Px) / r * (30.0f - r) * q;
      y += (y - Py) / r * (30.0f - r) * q;
    }
  }
  // ...and by the strongest burst.
  if (flash_strength > 0.001f) {
    const float r = std::hypot(x - flash_x, y - flash_y) + 1.0f;
    // At r = 55 the weight is 0.5, so the balloon shifts by 3.5 times the strength; the glow gains
    // too, up to 1.45.
    const float w = 1.0f / (1.0f + r / 55.0f);
    x += (x - flash_x) / r * flash_strength * 7.0f * w;
    y += (y - flash_y) / r * flash_strength * 7.0f * w;
    g += 0.55f * flash_strength * w;
    g = std::min(g, 1.45f);
  }
  return {true, x, y, size, v * brightness * fade, g};
}

void drawLargeBalloons(Canvas& canvas, float s, float b) {
  const float W = float(canvas.width), H = float(canvas.height);
  // Sb starts half a beat later than Sa, so the right balloon lags. Both end 0.4 H from the top
  // after starting 41.7 below the bottom, and they close 9 pixels inward as they rise.
  const float Sa = smoothstep((b - 78.5f) / 5.7f), Sb = smoothstep((b - 79.0f) / 5.2f);
  const float L = 0.95f + 0.75f * smoothstep((b - 84.6f) / 2.4f);
  const float x1 = 0.36f * W - 9.0f * (1.0f - Sa) + 2.5f * (1.0f - Sa) * std::sin(0.9f * b) +
                   0.8f * Sa * std::sin(pi * b / 4.0f);
  const float x2 = 0.64f * W + 9.0f * (1.0f - Sb) + 2.5f * (1.0f - Sb) * std::sin(0.9f * b + 2.1f) +
                   0.8f * Sb * std::sin(pi * b / 4.0f + 1.7f);
  const float y1 = (H + 41.7f) - (0.6f * H + 41.7f) * Sa + 1.5f * Sa * std::sin(pi * b / 2.0f);
  const float y2 = (H + 41.7f) - (0.6f * H + 41.7f) * Sb + 1.5f * Sb * std::sin(pi * b / 2.0f + 0.9f);
  // Sparkles appear only once both balloons are over 45% of the way up, and are drawn first so the
  // balloons cover them.
  const float e = smoothstep((std::min(Sa, Sb) - 0.45f) / 0.55f);
  if (e > 0.01f) drawSparkles(canvas, s, x1, y1, x2, y2, L, e);
  const float glow = 0.84f + 0.16f * std::sin(two_pi * b);
  drawBalloon(canvas, large_balloon_left, x1, y1, L, 0.68f + 0.32f * Sa, glow);
  drawBalloon(canvas, large_balloon_right, x2, y2, L, 0.68f + 0.32f * Sb, glow);
}
