/*
 * Draws the fireworks listed in firework_events as a function of the beat b, keeping no state
 * between calls. drawFireworks walks every event and, while b is before the burst beat, draws a
 * rocket on a quadratic arc from fireworkLaunch to the burst point; from the burst beat on it
 * draws the burst. Each event's randomness comes from a hash of its index, so its sparks are the
 * same on every frame. Bursts add to the colour and glow planes and may raise canvas.fade.
 * fireworkFlash and fireworkShake scan the same table separately for other effects.
 */
#include "scenes/closing/fireworks.h"

#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"
#include "scenes/closing/sky_effects.h"

namespace {

// Sparks live at most (0.72 + 0.56) x 1.05 s; after that a burst draws nothing.
constexpr float longest_spark = 1.344f;

// Each event index gets a fixed hash that seeds its flicker and spark choices.
inline uint32_t eventHash(uint32_t i) { return lowbias32(i * 0x9E3779B1u + 101u); }

// colour += (target - colour) x blend, glow += light, at the truncated pixel when inside.
void touch(Canvas& canvas, float x, float y, Color target, float blend, Color light) {
  uint32_t px, py;
  // Nothing is drawn when either coordinate fails to map to a pixel.
  if (!pixelIndex(x, canvas.width, px) || !pixelIndex(y, canvas.height, py)) return;
  Color& c = canvas.at(px, py);
  c = c + (target - c) * blend;
  canvas.glowAt(px, py) += light;
}

void drawRocket(Canvas& canvas, const FireworkEvent& ev, uint32_t e, float b, float launch) {
  const float W = float(canvas.width), H = float(canvas.height);
  const RocketPoint L = fireworkLaunch(ev, W, H);
  const float Tx = ev.x_fraction * W, Ty = ev.y_fraction * H;
  // p is rise progress; u eases out with power 1.6, so the rocket slows near the top. Example: p =
  // 0.5 gives u ≈ 0.67.
  const float p = (b - launch) / ev.rise;
  const float u = 1.0f - std::pow(1.0f - std::clamp(p, 0.0f, 1.0f), 1.6f);
  const float Kx = (L.x + Tx) / 2.0f;
  // The arc's control point is the midpoint, with 0.24 of the launch-to-target distance subtracted
  // from its y.
  const float Ky = (L.y + Ty) / 2.0f - 0.24f * std::hypot(Tx - L.x, Ty - L.y);
  // Flicker between 0.5 and 1, varied per event by its hash.
  const float f = 0.75f + 0.25f * std::sin(two_pi * unitHash(lowbias32(e)) + 34.0f * p);
  const Color h = Color{1.0f, 1.0f, 1.0f} + (ev.color - Color{1.0f, 1.0f, 1.0f}) * 0.35f;
  auto at = [&](float v, float blend, float glow) {
    v = std::clamp(v, 0.0f, 1.0f);
    // Quadratic Bezier weights for position v along the arc; the clamp keeps the trailing points
    // at the launch point early on.
    const float w0 = (1.0f - v) * (1.0f - v), w1 = 2.0f * v * (1.0f - v), w2 = v * v;
    touch(canvas, w0 * L.x + w1 * Kx + w2 * Tx, w0 * L.y + w1 * Ky + w2 * Ty, h, blend, h * glow);
  };
  // A head and two trailing points, each dimmer in both blend and glow.
  at(u, f, 1.5f * f);
  at(u - 0.045f, 0.83f * f, 0.99f * f);
  at(u - 0.09f, 0.66f * f, 0.48f * f);
}

void drawBurst(Canvas& canvas, const FireworkEvent& ev, uint32_t e, float b) {
  const float W = float(canvas.width), H = float(canvas.height);
  const float Tx = ev.x_fraction * W, Ty = ev.y_fraction * H;
  // a is the age since the burst beat; a NaN age or one past the longest spark life returns before
  // drawing.
  const float a = (b - ev.beat) * 0.42857143f;
  if (!(a < longest_spark)) return;

  // Sparks: white at first, drifting out against drag and dropping.
  const int32_t n = int32_t(ev.size * 120.0f);
  // slow_tint stretches the fade from white to the event colour from 0.11 to 1.05.
  const float tau = ev.slow_tint ? 1.05f : 0.11f;
  const Color c = ev.color + (Color{1.0f, 1.0f, 1.0f} - ev.color) * (1.0f - std::clamp(a / tau, 0.0f, 1.0f));
  // s integrates exp(-2.6a), so drag holds the travel below 1/2.6 ≈ 0.385 times a spark's speed.
  const float s = (1.0f - std::exp(-2.6f * a)) / 2.6f;
  const float drop = 8.0f * a * a;
  const float V = 67.6f * ev.size;
  for (int32_t j = 0; j < n; ++j) {
    // Different shifts of one per-spark hash give its life, speed, twinkle rate and phase; the
    // angle uses a rehash.
    const uint32_t H32 = lowbias32(e + uint32_t(j) * 0x9E3779B1u);
    const float life = (0.72f + 0.56f * unitHash(H32 >> 3)) * 1.05f;
    if (a >= life) continue;
    // Full strength until 28% of the spark's life, then a smooth fall to 0 at the end of its life.
    const float alpha = std::pow(1.0f - smoothstep((a / life - 0.28f) / 0.72f), 1.35f);
    const float angle = two_pi * unitHash(lowbias32(H32));
    // The square root pushes speeds toward the top of the 0.35 to 1 range.
    const float speed = V * (0.35f + 0.65f * std::sqrt(unitHash(H32 >> 9)));
    const float x = Tx + std::cos(angle) * speed * s;
    const float y = Ty + 0.88f * std::sin(angle) * speed * s + drop;
    const float w = 0.55f + 0.45f * std::sin(two_pi * (unitHash(H32 >> 12) + (9.0f + 8.0f * unitHash(H32 >> 6)) * a));
    touch(canvas, x, y, c, 0.74f * alpha * w, c * (0.56f * alpha * w));
  }

  // Ring of light in the glow plane.
  if (a < 0.36f) {
    // The ring grows by 92 px per unit of age and fades quadratically to nothing at a = 0.36.
    // Example: a = 0.1 gives R = 9.2 and m = 58 samples, about one per pixel of circumference.
    const float R = 92.0f * a;
    const float fall = 1.0f - a / 0.36f;
    const float k = std::min(ev.size, 1.2f) * 0.3f * (fall * fall);
    if (R >= 2.0f && k > 0.01f) {
      const int32_t m = int32_t(std::ceil(two_pi * R));
      const Color light = (ev.color + (Color{1.0f, 1.0f, 1.0f} - ev.color) * 0.4f) * k;
      for (int32_t q = 0; q < m; ++q) {
        const float ang = two_pi * float(q) / float(m);
        uint32_t px, py;
        if (!pixelIndex(Tx + R * std::cos(ang), canvas.width, px) ||
            !pixelIndex(Ty + 0.92f * R * std::sin(ang), canvas.height, py))
          continue;
        canvas.glowAt(px, py) += light;
      }
    }
  }

  // White core.
  const float I = 0.55f * ev.size * (1.0f - std::clamp(a / 0.16f, 0.0f, 1.0f));
  // The core widens with age while its intensity is gone by a = 0.16; the loops treat the spans
  // from pixelSpan as half-open.
  const float r = 9.0f * ev.size * (2.0f * a + 1.0f);
  int64_t x_lo, x_hi, y_lo, y_hi;
  if (I > 0.001f && r > 0.5f && pixelSpan(Tx - r, Tx + r, canvas.width, x_lo, x_hi) &&
      pixelSpan(Ty - r, Ty + r, canvas.height, y_lo, y_hi)) {
    for (int64_t y = y_lo; y < y_hi; ++y) {
      for (int64_t x = x_lo; x < x_hi; ++x) {
        const float ex = (float(x) - Tx) / r, ey = (float(y) - Ty) / r;
        const float d = ex * ex + ey * ey;
        if (!(d < 1.0f)) continue;
        const float v = I * (1.0f - d) * (1.0f - d);
        canvas.glow[uint64_t(y) * canvas.width + uint64_t(x)] += {v, v, v};
      }
    }
  }

  // Screen flash: the strongest of the frame wins.
  if (ev.flash > 0.0f && a < 0.34f) {
    const float fall2 = 1.0f - a / 0.34f;
    const float g = ev.flash * (fall2 * fall2);
    // fade only rises, so when several flashes overlap the largest value seen stays.
    if (g > canvas.fade) {
      canvas.fade = g;
      canvas.fade_color = Color{1.0f, 1.0f, 1.0f} + (ev.color - Color{1.0f, 1.0f, 1.0f}) * 0.55f;
    }
  }
}

}  // namespace

FireworkFlash fireworkFlash(float b, uint32_t width, uint32_t height) {
  FireworkFlash out;
  for (const FireworkEvent& ev : firework_events) {
    if (!(ev.beat <= b)) continue;
    // Strength decays as exp(-3.8 × age), with size capped at 1.2; the strict comparison keeps the
    // earlier row on a tie.
    const float f = std::min(ev.size, 1.2f) * std::exp(-3.8f * (b - ev.beat));
    if (f > out.strength) {
      out.strength = f;
      out.x = ev.x_fraction * float(width);
      out.y = ev.y_fraction * float(height);
    }
  }
  return out;
}

RocketPoint fireworkLaunch(const FireworkEvent& ev, float width, float height) {
  const float cx = width - globe_inset, cy = height - globe_inset;
  if (ev.from_city) {
    // The globe's turn at the burst time decides whether the city faces us.
    const float theta = ev.beat * 0.42857143f * 0.62f + city_longitude;
    if (city_depth * std::cos(theta) > 0.02f) return {cx + city_reach * std::sin(theta), cy - city_rise};
  }
  const float tx = ev.x_fraction * width - cx, ty = ev.y_fraction * height - cy;
  const float d = std::hypot(tx, ty) + 0.0001f;
  // A point 55.4 px from the globe centre toward the target; the 0.0001 avoids dividing by zero
  // when the target sits on the centre.
  return {cx + tx / d * 55.4f, cy + ty / d * 55.4f};
}

void drawFireworks(Canvas& canvas, float b) {
  for (uint32_t i = 0; i < firework_count; ++i) {
    const FireworkEvent& ev = firework_events[i];
    const float launch = ev.beat - ev.rise;
    // Events not yet launched, or a NaN beat, draw nothing.
    if (!(launch <= b)) continue;
    const uint32_t e = eventHash(i);
    if (b < ev.beat)
      drawRocket(canvas, ev, e, b, launch);
    else
      drawBurst(canvas, ev, e, b);
  }
}

float fireworkShake(float b) {
  float S = 0.0f;
  for (const FireworkEvent& ev : firework_events)
    if (ev.beat <= b) S += std::exp(-4.2f * (b - ev.beat)) * ev.size * 1.55f;
  return S;
}
