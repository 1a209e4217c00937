/*
 * Derives the kick envelope from demo time and draws the roaming heart from it. beatPulse turns
 * seconds into beats, takes either the steady every-other-beat kick or the accent hits, and scales
 * the result by beatRamp. drawRoamingHeart feeds that pulse, the heartCentre path and a one-beat
 * fade-in to drawHeart. drawHeart scans a box around the centre and gets a pixel distance for each
 * point from heartDistance, which samples heartCurve in the heart's turned and scaled frame; it
 * then darkens the inside and adds an outline glow.
 */
#include "scenes/common/beat_pulse.h"

#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"

namespace {

// The heart's implicit curve, negative inside, point at negative v.
inline float heartCurve(float u, float v) {
  float a = u * u + v * v - 1.0f;
  return a * a * a - (u * u) * (v * v * v);
}

}  // namespace

float beatPulse(float t) {
  const float b = t * beats_per_second;
  float e = 0.0f;
  if (b < 64.0f || b >= 132.0f) {
    // One kick every two beats, on the odd ones.
    float m = std::fmod(b - 1.0f, 2.0f);
    // std::fmod keeps the sign of the dividend, so before beat 1 m is negative, and adding 2 folds
    // it into [0, 2): b = 0.5 gives m = 1.5.
    if (b - 1.0f < 0.0f) m = std::fmod(m + 2.0f, 2.0f);
    e = std::exp(-4.0f * m);
  } else {
    // Each past hit decays as exp(-4 * beats since it), and the strongest one wins. The list is
    // ascending, so the first hit still ahead ends the scan. At b = 121.0 the hit at 120.8 gives
    // exp(-0.8) ≈ 0.45.
    for (float h : accent_hits) {
      if (h > b) break;
      e = std::max(e, std::exp(-4.0f * (b - h)));
    }
  }
  return e * beatRamp(b);
}

float beatRamp(float b) {
  if (b < 16.0f) return 0.0f;
  // 0.0625 is 1/16, so the value climbs linearly over beats 16 to 32: beat 24 gives 0.35.
  if (b < 32.0f) return 0.7f * (b - 16.0f) * 0.0625f;
  return 1.0f;
}

Point2f heartCentre(float t, float width, float height) {
  const float cx = width / 2.0f + 0.3f * width * std::sin(0.23f * t) + 0.08f * width * std::sin(0.37f * t + 1.0f);
  const float cy =
      height / 2.0f + 68.0f * 0.07f * std::cos(0.19f * t) + 68.0f * 0.22f * std::sin(0.31f * t + 2.0f);
  return {cx, cy};
}

HeartShape heartShape(float t, float pulse) {
  const float S = 13.6f * (1.0f + 0.06f * std::sin(1.3f * t));
  const float sx = S * (1.0f + 0.12f * pulse);
  const float sy = S * (1.0f + 0.17f * pulse);
  const float theta = 0.18f * std::sin(0.6f * t);
  return {sx, sy, std::min(sx, sy), std::sin(theta), std::cos(theta)};
}

bool heartDistance(const HeartShape& h, float dx, float dy, float& d) {
  // Rotates by the tilt and divides by the scales to reach the curve's unit frame; v also flips
  // the canvas's downward y.
  const float u = (h.c * dx + h.s * dy) / h.sx;
  const float v = (h.s * dx - h.c * dy) / h.sy;
  if (u * u + v * v > 3.0f) return false;
  const float step = 0.012f;
  const float f = heartCurve(u, v);
  const float fx = (heartCurve(u + step, v) - heartCurve(u - step, v)) / 0.024f;
  const float fy = (heartCurve(u, v + step) - heartCurve(u, v - step)) / 0.024f;
  // f divided by the gradient length estimates the distance in unit space, and smin turns it into
  // pixels. The 0.0001 keeps a flat gradient from dividing by zero.
  d = f / (std::sqrt(fx * fx + fy * fy) + 0.0001f) * h.smin;
  return true;
}

void drawHeart(Canvas& canvas, float t, float pulse, float alpha, float cx, float cy, float white_mix) {
  if (!(alpha > 0.001f)) return;
  const HeartShape shape = heartShape(t, pulse);
  const float reach = 1.5f * std::max(shape.sx, shape.sy) + 4.0f;
  int64_t y_lo, y_hi, x_lo, x_hi;
  if (!pixelSpan(cy - reach, cy + reach, canvas.height, y_lo, y_hi)) return;
  if (!pixelSpan(cx - reach, cx + reach, canvas.width, x_lo, x_hi)) return;

  const float q = 0.6f * white_mix;
  const Color fill_glow{1.0f, 0.06f + 0.92f * q, 0.45f + 0.55f * q};
  const float fill_gain = 1.0f + 0.8f * white_mix;
  const float outline_gain = (0.8f * pulse + 0.7f) * 1.05f * alpha;

  for (int64_t y = y_lo; y < y_hi; ++y) {
    const float dy = float(y) - cy;
    Color* row_color = canvas.color + uint64_t(y) * canvas.width;
    Color* row_glow = canvas.glow + uint64_t(y) * canvas.width;
    for (int64_t x = x_lo; x < x_hi; ++x) {
      float d;
      if (!heartDistance(shape, float(x) - cx, dy, d)) continue;

      Color& col = row_color[x];
      Color& glw = row_glow[x];
      // The argument is 0 at d = 1 and 1 at d = -1.5, so the fill starts 1 px outside the curve.
      // Inside pixels first lose up to 74% of their colour and glow (times alpha), and then the
      // rose fill is added.
      const float z = smoothstep((d - 1.0f) / -2.5f);
      if (z > 0.001f) {
        const float k = 1.0f - 0.74f * alpha * z;
        col = {col.r * k, col.g * k, col.b * k};
        glw = {glw.r * k, glw.g * k, glw.b * k};
        const float a = z * 0.05f * fill_gain * alpha;
        glw.r += fill_glow.r * a;
        glw.g += fill_glow.g * a;
        glw.b += fill_glow.b * a;
      }
      // The outline weight peaks on the curve (d = 0), and its argument reaches 0 at |d| = 1.8 px
      // on both sides.
      const float o = smoothstep((std::fabs(d) - 1.8f) / -1.8f);
      if (o > 0.001f) {
        const float o2 = 0.7f * (o * o);
        Color line{o + o2, 0.06f * o + 0.62f * o2, 0.45f * o + 0.82f * o2};
        if (white_mix > 0.001f) {
          const float w = o * (1.0f + q);
          line.r = line.r + (w - line.r) * white_mix;
          line.g = line.g + (0.98f * w - line.g) * white_mix;
          line.b = line.b + (w - line.b) * white_mix;
        }
        glw.r += line.r * outline_gain;
        glw.g += line.g * outline_gain;
        glw.b += line.b * outline_gain;
      }
    }
  }
}

void drawRoamingHeart(Canvas& canvas, float t) {
  const Point2f p = heartCentre(t, float(canvas.width), float(canvas.height));
  drawHeart(canvas, t, beatPulse(t), smoothstep(t / seconds_per_beat), p.x, p.y, 0.0f);
}
