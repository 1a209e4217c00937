/*
 * Draws two corner badges during demo beats 200 to 232: a headphones icon with a letter label, and
 * a ten-column LED meter. cornerHopPosition walks each badge round the corners on its schedule.
 * The two schedules share their timing, start two corners apart and both ascend, so the badges
 * stay diagonally opposite. drawCornerBadges computes the visibility, panel flash and beat pulse.
 * For each badge it draws glow-only trailing copies while hopping, then the darkening panel, then
 * the badge. paint is the one pixel writer: it clips, then blends colour or only adds glow.
 */
#include "scenes/opening/corner_badges.h"

#include <algorithm>
#include <cmath>

#include "engine/glyph_set.h"
#include "engine/hash.h"
#include "engine/maths.h"

// Twelve hops, the first ending at beat 204, then one every 2 beats, each taking 0.6 beats. The
// badge starts in corner 0 and the meter in corner 2.
const CornerHopSchedule badge_schedule{12, 4.0f, 2.0f, 0.6f, 0, true};
const CornerHopSchedule meter_schedule{12, 4.0f, 2.0f, 0.6f, 2, true};

namespace {

constexpr Color white{1.0f, 1.0f, 1.0f};

// Headphones, 10 x 9, column c lit when bit (9 - c) is set; rows 4 to 8 are the ear cups.
constexpr uint16_t badge_icon[9] = {0x0fc, 0x102, 0x201, 0x201, 0x303, 0x387, 0x387, 0x387, 0x186};

// Drawn in the scrollers' 5 x 5 face, whose row 0 is blank.
constexpr char label[] = "DJ TULO";
// The letter count of label, without its terminating null.
constexpr int label_length = 7;


// Negative coordinates are rejected before the unsigned comparison.
inline bool inside(const Canvas& canvas, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && uint32_t(x) < canvas.width && uint32_t(y) < canvas.height;
}

// Callers must check inside first; a negative x or y here wraps around.
inline uint64_t indexOf(const Canvas& canvas, int32_t x, int32_t y) { return uint64_t(y) * canvas.width + uint32_t(x); }



// glow_only: light only; otherwise the colour plane also moves toward colour by alpha.
void paint(Canvas& canvas, int32_t x, int32_t y, bool glow_only, Color colour, float alpha, Color glow) {
  // Off-canvas pixels are dropped, so badges may hang partly off the edges.
  if (!inside(canvas, x, y)) return;
  const uint64_t i = indexOf(canvas, x, y);
  if (!glow_only) canvas.color[i] = lerp(canvas.color[i], colour, alpha);
  canvas.glow[i] += glow;
}

struct CornerPoint {
  float x, y;
};

// The top row is 6 and the left column 8; right and bottom come from the caller, set by each
// badge's size.
CornerPoint corner(int32_t index, int32_t right, int32_t bottom) {
  switch (index) {
    case 0: return {float(right), float(bottom)};
    case 1: return {float(right), 6.0f};
    case 2: return {8.0f, 6.0f};
    default: return {8.0f, float(bottom)};
  }
}

// Maps any index into 0..3, negatives included: -1 gives 3.
inline int32_t wrapCorner(int64_t index) { return int32_t(((index % 4) + 4) % 4); }

// A base of 0.3 with a per-column wobble of ±0.16, plus a kick. The kick jumps each beat to a
// level set by the beat number and column, then decays as exp(-3.5 * phase). The sum is clamped to
// 0.06..1.
float meterLevel(float beta, int i) {
  const float fi = float(i);
  const float kick = 0.55f * (0.5f + 0.5f * std::sin(2.399f * std::floor(beta) + 1.93f * fi)) *
                     std::exp(-3.5f * frac(beta));
  return std::clamp(0.3f + 0.16f * std::sin(beta * (5.0f + 1.3f * fi) + 2.1f * fi) + kick, 0.06f, 1.0f);
}

}  // namespace

// pos counts the finished hops plus the eased fraction of the hop under way. Example: the badge at
// b = 203.7 is halfway through hop 0 (start 203.4, end 204), so pos = 0.5 and it sits midway
// between corners 0 and 1, moving. After all twelve hops, pos = 12 and f = 0, leaving it on corner
// wrapCorner(12) = 0.
CornerHop cornerHopPosition(const CornerHopSchedule& s, int32_t right, int32_t bottom, float b) {
  float pos = 0.0f;
  bool moving = false;
  for (uint32_t i = 0; i < s.hop_count; ++i) {
    const float T = (s.first_hop + 200.0f) + float(i) * s.hop_step;
    if (b >= T) {
      pos += 1.0f;
      continue;
    }
    const float start = T - s.hop_time;
    if (b > start) {
      const float f = clamp01((b - start) / (T - start));
      pos += f * f * (3.0f - 2.0f * f);
      moving = true;
    }
    // Hops after the first unfinished one have not begun.
    break;
  }
  const float k = std::floor(pos);
  const float f = pos - k;
  const int64_t step = int64_t(k);
  const int64_t from = s.ascending ? s.start_corner + step : s.start_corner - step;
  const int64_t to = s.ascending ? from + 1 : from - 1;
  const CornerPoint a = corner(wrapCorner(from), right, bottom);
  const CornerPoint c = corner(wrapCorner(to), right, bottom);
  return {int32_t(std::round(a.x + (c.x - a.x) * f)), int32_t(std::round(a.y + (c.y - a.y) * f)), moving};
}

// Rows 4 to 8 of the icon drop by bounce. The label starts 13 pixels right and 2 rows down, with
// letters 6 pixels apart. Glyph bitmaps are indexed from code 32, and each of their 6 rows has its
// 5 columns in bits 4 down to 0.
void drawDjBadge(Canvas& canvas, int32_t x, int32_t y, Color colour, Color glow_colour, bool glow_only,
                 int32_t bounce, float alpha, float mix, float phase, float flash) {
  const Color icon_glow = glow_colour * alpha;
  for (int32_t r = 0; r < 9; ++r) {
    const int32_t py = y + r + (r >= 4 ? bounce : 0);
    for (int32_t c = 0; c < 10; ++c)
      if (badge_icon[r] >> (9 - c) & 1u) paint(canvas, x + c, py, glow_only, colour, alpha, icon_glow);
  }
  const GlyphSet& face = glyph_sets[glyph_set_quinque];
  for (int i = 0; i < label_length; ++i) {
    const uint16_t* rows = face.bitmaps[uint8_t(label[i]) - 32];
    Color L = colour, G = glow_colour;
    if (!glow_only && alpha > 0.001f) {
      // A colour wave runs along the letters; a flash washes it out.
      const float w = 0.5f + 0.5f * std::sin(two_pi * (phase - 0.09f * float(i)));
      const Color base{1.0f, 0.62f + 0.26f * w, 0.15f + 0.27f * w};
      const Color c = base + (white - base) * (0.45f * (w * w * w));
      // With mix 0 the wave is ignored. A flash of 1 returns each letter to the plain colour.
      L = colour + (c - colour) * (1.0f - flash) * mix;
      G = glow_colour + c * (0.07f * (1.0f - flash) * mix);
    }
    const Color letter_glow = G * alpha;
    for (int32_t r = 0; r < 6; ++r)
      for (int32_t c = 0; c < 5; ++c)
        if (rows[r] >> (4 - c) & 1u)
          paint(canvas, x + 13 + 6 * i + c, y + 2 + r, glow_only, L, alpha, letter_glow);
  }
}

// Clipped to the canvas; an empty or off-canvas range draws nothing. Glow is scaled by 1 - dim *
// alpha, and colour moves toward a target running from near black to white as fill grows. Any fill
// above 0.001 also adds a flat flare of glow.
void drawBadgePanel(Canvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float fill, float dim,
                    float alpha) {
  const int32_t xa = std::max(x0, 0), ya = std::max(y0, 0);
  const int32_t xb = std::min<int64_t>(x1, int64_t(canvas.width) - 1);
  const int32_t yb = std::min<int64_t>(y1, int64_t(canvas.height) - 1);
  const float keep = 1.0f - dim * alpha;
  const Color target{0.03f + 0.97f * fill, 0.03f + 0.97f * fill, 0.045f + 0.955f * fill};
  const float a = std::max(fill, 0.0f) * alpha;
  const float flare = 0.3f * fill * alpha;
  for (int32_t y = ya; y <= yb; ++y) {
    for (int32_t x = xa; x <= xb; ++x) {
      const uint64_t i = indexOf(canvas, x, y);
      canvas.glow[i] = canvas.glow[i] * keep;
      canvas.color[i] = lerp(canvas.color[i], target, a);
      if (fill > 0.001f) canvas.glow[i] += Color{flare, flare, flare};
    }
  }
}

// The tint cycles every 8 beats. A highlight sweeps across the columns every 4 beats, from -1.8 to
// 11.8. Each column lights n = round(10 * level) rows, clamped to 1..10, but only even rows get a
// 3-pixel segment; peak_j is the highest of them. Example: level 0.63 gives n = 6, segments at j =
// 0, 2 and 4, with 4 as the peak.
void drawLevelMeter(Canvas& canvas, int32_t x, int32_t y, bool glow_only, float b, float alpha, float pulse,
                    float gain, float flash) {
  const float h = 0.45f * (0.5f + 0.5f * std::sin(two_pi * b / 8.0f));
  const Color low{0.68f - 0.34f * h, 0.06f + 0.02f * h, 0.36f + 0.16f * h};
  const Color high{1.0f - 0.28f * h, 0.45f - 0.05f * h, 0.72f + 0.28f * h};
  const Color hot = high + (white - high) * 0.55f;
  const float sweep = frac((b - 200.0f) / 4.0f) * 13.6f - 1.8f;
  for (int i = 0; i < 10; ++i) {
    const int32_t xi = x + 5 * i;
    const int32_t n = std::clamp(int32_t(std::round(10.0f * meterLevel(b, i))), 1, 10);
    const int32_t peak_j = (n - 1) & ~1;
    const float d = std::fabs(float(i) - sweep) / 1.8f;
    const float hl = d < 1.0f ? 0.85f * (1.0f - d) * (1.0f - d) : 0.0f;
    for (int32_t j = 0; j < n; j += 2) {
      const bool peak = j == peak_j;
      const float t = std::pow(float(j) / 9.0f, 0.62f);
      Color c = low + (high - low) * t;
      c = c + (white - c) * (peak ? 0.55f * pulse + 0.2f : 0.25f * pulse);
      if (hl > 0.0f) c = c + (hot - c) * (0.35f + 0.65f * t) * hl;
      if (flash > 0.001f) c = c + (white - c) * flash;
      const float g = (peak ? 0.4f * pulse + 0.12f : 0.18f * pulse + 0.05f) * gain;
      Color G = c * g;
      if (hl > 0.0f) G = G + high * (0.14f * hl);
      if (flash > 0.001f) G = G + Color{0.25f * flash, 0.25f * flash, 0.25f * flash};
      G = G * alpha;
      for (int32_t k = 0; k < 3; ++k) paint(canvas, xi + k, y + 11 - j, glow_only, c, alpha, G);
    }
    // Glow-only trails skip the peak marker.
    if (glow_only) continue;
    // Peak hold: the marker falls behind the column's recent highest level.
    float m = float(n);
    // Samples the last 8 levels, 0.22 beats apart, each lowered 0.77 rows per step, so a held peak
    // falls about 3.5 rows per beat. The marker is drawn only above the lit rows, at most at row
    // y.
    for (int k = 1; k <= 8; ++k)
      m = std::max(m, 10.0f * meterLevel(b - 0.22f * float(k), i) - 0.77f * float(k));
    const int32_t P = std::min(int32_t(std::round(m)), 11);
    if (P <= n) continue;
    const float q = 0.55f + 0.4f * pulse;
    Color top{1.0f, 0.45f + 0.55f * q, 0.72f + 0.28f * q};
    if (flash > 0.001f) top = top + (white - top) * flash;
    const Color top_glow = top * (0.3f * pulse + 0.1f) * alpha;
    for (int32_t k = 0; k < 3; ++k) paint(canvas, xi + k, y + 11 - P, false, top, alpha, top_glow);
  }
}

// u is the number of beats since beat 200. vis fades in over the first half beat and out over the
// last beat. fill is a panel flash that peaks at u = 0.5 and decays after u = 0.65. pulse flashes
// on each beat, and the larger of the two pushes the badge colour toward white.
void drawCornerBadges(Canvas& canvas, float b) {
  const float u = b - 200.0f;
  if (!(u > 0.0f && u < 32.0f)) return;
  const float vis = smoothstep(2.0f * u) * (1.0f - smoothstep(u - 31.0f));
  if (!(vis > 0.001f)) return;
  const float ramp = clamp01(2.0f * u);
  const float fill = 0.75f * ramp * ramp * std::exp(-6.0f * std::max(u - 0.65f, 0.0f) / 1.55f);
  const float pulse = 0.99f * std::exp(-6.0f * frac(b));
  const float k = std::max(fill, pulse);
  const int32_t W = int32_t(canvas.width), H = int32_t(canvas.height);
  constexpr Color amber{1.0f, 0.62f, 0.15f};

  // DJ badge.
  const CornerHop badge = cornerHopPosition(badge_schedule, W - 62, H - 15, b);
  // Three copies lagging 0.015 to 0.045 beats leave a fading amber glow trail. They add glow only,
  // so the colour plane shows just the current position.
  if (badge.moving) {
    constexpr float lags[3] = {0.015f, 0.03f, 0.045f};
    constexpr float shades[3] = {0.3675f, 0.21f, 0.105f};
    for (int n = 0; n < 3; ++n) {
      const CornerHop at = cornerHopPosition(badge_schedule, W - 62, H - 15, b - lags[n]);
      const Color trail{shades[n], 0.62f * shades[n], 0.15f * shades[n]};
      drawDjBadge(canvas, at.x, at.y, amber, trail, true, frac(b - lags[n]) < 0.12f ? 1 : 0, vis, 0.0f, 0.0f, 0.0f);
    }
  }
  // The panel goes after the trails and before the badge. It dims the trail glow inside it, and
  // the badge then draws on top.
  drawBadgePanel(canvas, badge.x - 3, badge.y - 2, badge.x + 57, badge.y + 11, fill, 0.1f, vis);
  const Color colour{1.0f, 0.62f + 0.38f * k, 0.15f + 0.85f * k};
  Color glow_colour = colour * (0.1f + 0.45f * k);
  if (badge.moving) glow_colour = glow_colour * 2.4f;
  const int32_t bounce = frac(b) < 0.12f ? 1 : 0;
  drawDjBadge(canvas, badge.x, badge.y, colour, glow_colour, false, bounce, vis, 0.85f, b / 3.0f, k);

  // Two arcs of dots spreading from the ear cups, fading within each beat.
  const float fb = frac(b);
  // The arcs show for the first 0.45 of each beat, growing from radius 3 to 12. Each spans ±1.2
  // radians, pointing left from x + 1 and right from x + 8.
  if (fb < 0.45f) {
    const float a = 0.45f * 0.85f * (1.0f - fb / 0.45f) * vis;
    const float R = 3.0f + 20.0f * fb;
    const float cy = float(badge.y + 6 + bounce);
    const Color wave{a, 0.62f * a, 0.15f * a};
    for (int j = 0; j < 9; ++j) {
      const float theta = (float(j) / 8.0f - 0.5f) * 2.4f;
      const int32_t lx = int32_t(std::round(float(badge.x + 1) + R * std::cos(theta + pi)));
      const int32_t ly = int32_t(std::round(cy + R * std::sin(theta + pi)));
      if (inside(canvas, lx, ly)) canvas.glow[indexOf(canvas, lx, ly)] += wave;
      const int32_t rx = int32_t(std::round(float(badge.x + 8) + R * std::cos(theta)));
      const int32_t ry = int32_t(std::round(cy + R * std::sin(theta)));
      if (inside(canvas, rx, ry)) canvas.glow[indexOf(canvas, rx, ry)] += wave;
    }
  }

  // Level meter.
  const CornerHop meter = cornerHopPosition(meter_schedule, W - 56, H - 18, b);
  // The meter's trails use brighter gains, and its flash follows the panel fill.
  float gain = 1.0f;
  if (meter.moving) {
    constexpr float lags[3] = {0.015f, 0.03f, 0.045f};
    constexpr float gains[3] = {2.94f, 1.68f, 0.84f};
    for (int n = 0; n < 3; ++n) {
      const CornerHop at = cornerHopPosition(meter_schedule, W - 56, H - 18, b - lags[n]);
      drawLevelMeter(canvas, at.x, at.y, true, b - lags[n], vis, pulse, gains[n], fill);
    }
    gain = 2.4f;
  }
  drawBadgePanel(canvas, meter.x - 3, meter.y - 2, meter.x + 51, meter.y + 14, fill, 0.05f, vis);
  drawLevelMeter(canvas, meter.x, meter.y, false, b, vis, pulse, gain, fill);
}
