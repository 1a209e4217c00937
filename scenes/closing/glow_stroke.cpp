/*
 * Lays a fading pink panel with a thin brighter rim and a swaying white S-curve into the glow
 * plane, inside an 80 x 80 box centred 7 pixels left of the middle and 46 above the bottom.
 */
#include "scenes/closing/glow_stroke.h"

#include <algorithm>
#include <cmath>

#include "engine/maths.h"

void drawGlowStroke(Canvas& canvas, bool enabled, float beat) {
  if (!enabled || !(beat >= 640.0f && beat < 643.0f)) return;
  const float a = beat - 640.0f;
  const float e = std::exp(-a / 1.6f);
  if (!(e > 0.012f)) return;
  const float W = float(canvas.width), H = float(canvas.height);
  const float cx = W * 0.5f - 7.0f, cy = H - 46.0f;
  // Bounds stay within a few thousand pixels, so the conversions are defined.
  const int64_t x0 = std::max<int64_t>(int64_t(std::round(cx - 40.0f)), 0);
  const int64_t x1 = std::min<int64_t>(int64_t(std::round(cx + 40.0f)), int64_t(canvas.width));
  const int64_t y0 = std::max<int64_t>(int64_t(std::round(cy - 40.0f)), 0);
  const int64_t y1 = std::min<int64_t>(int64_t(std::round(cy + 40.0f)), int64_t(canvas.height));
  if (x0 >= x1 || y0 >= y1) return;
  const float sway = 0.55f * std::sin(two_pi * 0.42f * a);
  const float k = 0.3f * e;
  for (int64_t y = y0; y < y1; ++y) {
    const float v = (float(y) + 0.5f - (cy - 40.0f)) * 0.0125f;
    for (int64_t x = x0; x < x1; ++x) {
      const float u = (float(x) + 0.5f - (cx - 40.0f)) * 0.0125f;
      // The curve's centre runs from v = 0.8 at the left edge to 0.2 at the right, shifted by up
      // to 0.55 with the sway.
      const float c = 0.5f - (2.0f * smoothstep(u) - 1.0f) * 0.3f + sway;
      const float q = (v - c) / 0.11f;
      const float L = 0.85f * std::exp(-(q * q));
      // edge falls from 1 on the box border to 0 two pixels in, so a thin rim is brighter.
      const float edge = clamp01(1.0f - 40.0f * std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v)));
      const float m = (1.0f + 0.34f * edge) * (1.25f - 0.53f * v);
      Color& g = canvas.glow[uint64_t(y) * canvas.width + uint64_t(x)];
      // On the stroke itself (L up to 0.85) the (1 - L) weight lets even white take over from the
      // panel's pink tint.
      g.r += k * (L + m * (1.0f - L));
      g.g += k * (L + 0.24f * m * (1.0f - L));
      g.b += k * (L + 0.62f * m * (1.0f - L));
    }
  }
}
