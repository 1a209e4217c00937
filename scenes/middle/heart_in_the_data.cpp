/*
 * Renders a scene of a binary tunnel up to beat 32 and a tube after it, then water effects and a
 * 3D ribbon of scrolling text over both. Time is measured from the scene's start and turned into
 * beats at 140 per minute; the beat picks the background and the ribbon palette and drives the
 * water steps. The tunnel reads the shared tunnel tables and a polar cache built here, and both
 * are rebuilt only when the canvas size changes. The ribbon turns each lit glyph pixel into a
 * sprite, gathers them all, then orders, reflects and draws them.
 */
#include "scenes/middle/heart_in_the_data.h"

#include <algorithm>
#include <cmath>

#include "engine/glyph_set.h"
#include "engine/maths.h"
#include "engine/row_workers.h"
#include "engine/sprite.h"
#include "scenes/common/tunnel_tables.h"
#include "scenes/middle/data_digits.h"
#include "scenes/middle/tube.h"
#include "scenes/middle/water.h"
#include "scenes/scenes.h"

// The spaces at both ends let the ribbon scroll in from blank and out to blank.
constexpr std::string_view heart_data_text_value =
    "          DOWN WHERE THE PIXELS ARE MADE ... ONES AND ZEROES, ALL THE WAY DOWN ... EVERY ONE A TINY "
    "YES OR NO ... NO SINGLE ONE KNOWS ... A FEW BILLION MORE, AND SOMETHING WAKES                      ";
static_assert(heart_data_text_value.size() == 199);
const std::string_view heart_data_text = heart_data_text_value;

char heartDataTextAt(int64_t c) {
  const int64_t n = int64_t(heart_data_text_value.size());
  // Negative indices wrap too: c = -1 gives ((-1 % 199) + 199) % 199 = 198.
  return heart_data_text_value[size_t(((c % n) + n) % n)];
}

namespace {

constexpr float scene_start = 125.14286f;

void* heartInTheDataThreadEntry(void* arg) {
  runRowJob(arg, renderTubeRows);
  return nullptr;
}

// Low 8 bits of a float that may be negative, through a signed integer.
inline uint8_t lowByte(float v) { return uint8_t(clampToInt32(v) & 0xFF); }

inline float lineLevel(float v, float width) {
  const float f = frac(v);
  // Gives 1 on an integer, falling to 0 at distance width from it: with width 0.22, v = 3.11 is
  // 0.11 away and gives smoothstep(0.5).
  return smoothstep((std::min(f, 1.0f - f) - width) / -width);
}

// Radius and angle of every point of the tunnel tables' grid, by the same sqrt and atan2 the
// pixels would take: the grid point a pixel falls on has exactly that pixel's offsets from the
// centre, so this is worked out once per canvas size instead of once per pixel per frame.
struct TunnelPolar {
  int32_t cached_width = 0;
  int32_t cached_height = 0;
  float radius[tunnel_plane_bytes];
  float angle[tunnel_plane_bytes];
};
TunnelPolar tunnel_polar;

void buildTunnelPolar(int32_t w, int32_t h) {
  TunnelPolar& t = tunnel_polar;
  if (w == t.cached_width && h == t.cached_height) return;
  // The grid is 2w by 2h with its centre at (w, h), so it covers offsets up to the canvas size in
  // either direction.
  const int32_t row = 2 * w;
  for (int32_t i = 0; i < 2 * h; ++i) {
    const float dy = float(i - h);
    for (int32_t j = 0; j < row; ++j) {
      const float dx = float(j - w);
      t.radius[i * row + j] = std::sqrt(dx * dx + dy * dy);
      t.angle[i * row + j] = std::atan2(dy, dx);
    }
  }
  t.cached_width = w;
  t.cached_height = h;
}

void drawBinaryTunnel(Canvas& canvas, float l) {
  const int32_t W = int32_t(canvas.width), H = int32_t(canvas.height);
  buildTunnelTables(W, H);
  if (tunnel_tables.cached_width != W || tunnel_tables.cached_height != H) {
    // No tables for a canvas this large: the tunnel is left out, and the frame starts from black
    // so nothing of an earlier frame shows through.
    std::fill_n(canvas.color, canvas.pixel_count, Color{});
    setCanvasLook(canvas, 0.72f, 0.92f, 0.34f);
    return;
  }
  setCanvasLook(canvas, 0.72f, 0.92f, 0.34f);
  buildTunnelPolar(W, H);  // the same size limits as the tables, checked above
  const float b2 = l * beats_per_second;
  const float fl = std::floor(b2);
  const float fr = b2 - fl;
  const float pulse = std::exp(-1.5f * fr);
  const float flash = std::exp(-6.0f * fr);
  // 0.77686983 is 1 - exp(-1.5), the value 1 - pulse reaches at the end of a beat. So z surges
  // after each beat and lands on the next integer without a jump.
  const float z = fl + (1.0f - pulse) / 0.77686983f;
  // The centre wanders at most 22% of the canvas from the middle, which keeps the grid index
  // inside the tables: y + cy stays below H + 0.72H.
  const int32_t ox = int32_t(std::round(std::sin(two_pi * b2 / 64.0f) * 0.22f * float(W)));
  const int32_t oy = int32_t(std::round(std::sin(two_pi * b2 / 32.0f) * 0.22f * float(H)));
  const int32_t cx = (W >> 1) + ox, cy = H / 2 + oy;
  // Both shifts wrap modulo 256, like the uint8_t table values they are added to.
  const uint8_t depth_shift = lowByte(std::floor(64.0f * z));
  const uint8_t angle_shift = lowByte(std::floor(16.0f * b2));
  const float color_gain = 1.0f + 0.07f * flash, glow_gain = 1.0f + 0.95f * flash;
  const int32_t stride = 2 * W;
  for (int32_t y = 0; y < H; ++y) {
    const int32_t grid_row = (y + cy) * stride + cx;
    Color* color = canvas.color + uint64_t(y) * uint32_t(W);
    Color* glow = canvas.glow + uint64_t(y) * uint32_t(W);
    for (int32_t x = 0; x < W; ++x) {
      const int32_t at = grid_row + x;
      const uint8_t d = uint8_t(tunnel_tables.depth[at] + depth_shift);
      const uint8_t a = uint8_t(tunnel_tables.angle[at] + angle_shift);
      const float sh = float(tunnel_tables.shade[at]) / 255.0f;
      const float r = tunnel_polar.radius[at];  // at dx = x + cx - W, dy = y + cy - H
      const float near = smoothstep((r - 30.0f) / 56.0f);
      // Rings sit at integer values, at radius 160 / (k - z), so they widen outward as z grows;
      // max(r, 2) keeps the centre finite.
      const float ring = 160.0f / std::max(r, 2.0f) + z + 0.44f;
      // Multiplying by 3 / pi turns the angle into six spokes per turn, which drift with l.
      const float s = tunnel_polar.angle[at] * 0.95492965f + 0.05f * l;
      const float e1 = lineLevel(s, 0.22f) * 0.4f;
      const float e2 = lineLevel(ring, 0.22f);
      const float q = smoothstep((r - 4.0f) / 12.0f) * e1;
      const float L = std::max(q, e2) * sh;
      float glint = 0.0f;
      // Only every fourth ring glints, and only between radii of about 16.5 and 130.
      if ((int32_t(std::round(ring)) & 3) == 0) {
        glint = smoothstep((r - 16.5f) / 13.5f) * lineLevel(ring, 0.077f) * smoothstep((130.0f - r) / 36.4f);
      }
      const float g = 1.1f * glint * sh;
      const Color line_color{0.03f * sh + 0.9f * L + 0.7f * g, 0.144f * L + 0.112f * g, 0.648f * L + 0.036f * sh + 0.504f * g};
      const float X = e2 * q * sh * 1.2f, Y = 0.63f * L;
      const Color line_glow =
          Color{X + Y, 0.66f * X + 0.16f * Y, 0.86f * X + 0.72f * Y} + Color{1.0f, 0.66f, 0.86f} * (0.8f * g);
      float lvl = 0.06f, head = 0.0f;
      // Depth and angle form 8 by 8 cells: columns 1 to 5 and rows 1 to 7 hold a digit and the
      // rest is gap, so rr runs from 0 to 6.
      const int32_t cc = d & 7, rr = (a & 7) - 1;
      if (cc >= 1 && cc <= 5 && (a & 7) != 0) {
        uint32_t h = uint32_t(a >> 3) * 0x8DA6B343u + uint32_t(d >> 3) * 0x1F1F1F1Fu;
        h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
        const uint32_t digit = ((h >> 3) ^ (h >> 15)) & 1u;
        // The shift by 5 - cc maps column 1 to bit 4 and column 5 to bit 0 of the chosen digit's
        // row.
        if ((data_digits[digit][rr] >> (5 - cc)) & 1u) {
          uint32_t h2 = uint32_t(a >> 3) * 0x8DA6B343u + 0xE4E4D1A9u;
          h2 = (h2 ^ (h2 >> 15)) * 0x2C1B3C6Du;
          const float v = float(((h2 ^ (h2 >> 12)) + d) & 63u);
          // w falls from 1 at v = 0 to 0 at v = 26, and the head covers v up to 5. Lit bits
          // outside the trail keep a level of 0.34, while unlit ones keep 0.06.
          const float w = std::max(1.0f - v / 26.0f, 0.0f);
          lvl = std::clamp(0.66f * w + 0.34f, 0.0f, 1.0f);
          head = w > 0.78f ? 1.0f : 0.0f;
        }
      }
      Color digit_color = Color{0.9f * lvl + 0.1f, 0.16f * lvl, 0.6f * lvl + 0.12f} * (0.9f * sh);
      const float A = 0.42f * lvl * lvl * sh, E = 0.8f * sh * head;
      Color digit_glow{A + E, 0.16f * A + 0.66f * E, 0.72f * A + 0.86f * E};
      if (glint > 0.0f) {
        const float k = 0.8f * sh * glint * lvl;
        digit_glow = digit_glow + Color{1.0f, 0.66f, 0.86f} * (0.8f * k);
        digit_color = digit_color + Color{1.0f, 0.16f, 0.72f} * (0.6f * k);
      }
      // The line pattern fills the inside up to radius 30 and the digits fill everything beyond
      // 86; colour is overwritten while glow is added to.
      color[x] = (line_color + (digit_color - line_color) * near) * color_gain;
      glow[x] = glow[x] + (line_glow + (digit_glow - line_glow) * near) * glow_gain;
    }
  }
}

void drawTube(Canvas& canvas, float l) {
  const TubeEnvelopes e = tubeEnvelopes(l);
  setCanvasLook(canvas, heartbeat_tube_preset.glow_decay, heartbeat_tube_preset.scanline,
                heartbeat_tube_preset.vignette);
  const float g = (1.0f - e.s28) * (e.s6 + 0.55f);
  // Each factor (1 - e.s28) takes the fade to zero once e.s28 reaches 1.
  canvas.fade = (1.0f - e.s24 * (1.0f - e.s28)) * std::min(g, 1.15f) * 0.34f * (1.0f - e.s28) * (1.0f - 0.55f * e.s2) *
                (e.k * e.k * e.k);
  canvas.fade_color = {1.0f, 0.62f, 0.88f};
  const TubeJob job = makeTubeJob(canvas, l, e);
  renderRowsInParallel(&job, canvas.height, renderTubeRows, heartInTheDataThreadEntry);
}

inline float len3(const float (&v)[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
inline void normalise(float (&v)[3]) {
  const float n = len3(v);
  if (n > 1e-9f)
    for (float& c : v) c = c / n;
}

// The ribbon of letters: each lit glyph pixel is a sprite on a twisting, waving band in 3D.
void drawRibbon(Canvas& canvas, float l, float b) {
  const float W = float(canvas.width), H = float(canvas.height);
  const float bs = l / seconds_per_beat;
  const float fb = frac(bs);
  const float ease = 1.0f - fb;
  // The scroll is counted in text pixel columns, 24 per beat. Of that, 65% moves evenly and 35%
  // steps a beat at a time through floor(bs) + 1 - (1 - fb)^3, which goes from floor(bs) to
  // floor(bs) + 1 within each beat.
  const float pos = (0.35f * (std::floor(bs) + 1.0f - ease * ease * ease) + 0.65f * bs) * 24.0f;
  // Falls from 76 to near 0 over each 6 beats, then jumps back.
  const float sweep = (std::floor(bs / 6.0f) - bs / 6.0f + 1.0f) * 76.0f;
  const float e = std::exp(-5.0f * fb);
  const float A = (1.0f + 0.35f * e) * 0.45f;
  const float ph = 0.9f * l;
  const float P = 1.0f + 0.22f * e;
  const float Q = 1.0f + 0.5f * e;
  const float alpha = (bs / 24.0f + 0.75f) * two_pi;
  const float tau = 0.74f * std::sin(alpha) + 0.26f * std::sin(2.37f * alpha + 1.3f);
  // Runs one cycle every 24 beats; positive tau counts four times, negative tau once.
  const float T = (3.0f * std::max(tau, 0.0f) + tau) * 0.95f;
  // This is the same beat-32 switch that picks the background.
  const bool phase1 = b < 32.0f;
  const Color B = phase1 ? Color{1.0f, 0.88f, 0.35f} : Color{1.0f, 0.5f, 0.88f};
  const Color G = phase1 ? Color{0.28f, 0.66f, 0.33f} : Color{0.38f, 0.48f, 0.54f};
  const Color top = B + (Color{1.0f, 1.0f, 1.0f} - B) * 0.28f;
  const auto centre = [&](float v, float (&c)[3]) {
    // The twist lifts the band fully at v = 0 and not at all from v = 76 on; depth grows from 5.2
    // with v, so the far end recedes.
    const float m = 1.0f - std::clamp(v / 76.0f, 0.0f, 1.0f);
    c[0] = (v - 26.0f) * 0.34f * 1.05f;
    c[1] = T * m * m + A * std::sin(0.07f * v + ph) - 0.5f;
    c[2] = 0.155f * v + 5.2f;
  };
  const GlyphSet& font = glyph_sets[glyph_set_c64];
  uint32_t count = 0;
  // Visits only characters that have a column in the drawn span from v = -2 to 78, at 8 columns
  // per character.
  const int64_t c0 = int64_t(std::floor((pos - 2.0f) * 0.125f));
  const int64_t c1 = int64_t(std::ceil((pos + 76.0f + 2.0f) * 0.125f));
  for (int64_t c = c0; c <= c1; ++c) {
    uint8_t glyph = uint8_t(uint8_t(heartDataTextAt(c)) - 32u);
    // Any index at or past glyph_set_glyphs falls back to glyph 0; the uint8_t subtraction wraps
    // characters below 32 to high indices.
    if (glyph >= glyph_set_glyphs) glyph = 0;
    const uint16_t* rows = font.bitmaps[glyph];
    for (int32_t j = 0; j < 8; ++j) {
      const uint32_t bit = 1u << (7 - j);
      bool any = false;
      for (uint32_t k = 0; k < glyph_set_rows; ++k) any = any || (rows[k] & bit) != 0;
      if (!any) continue;
      const float v = float(j) + 8.0f * float(c) - pos;
      if (v < -2.0f || v > 78.0f) continue;
      float C[3], ca[3], cb[3];
      centre(v, C);
      centre(v + 1.5f, ca);
      centre(v - 1.5f, cb);
      float t[3] = {ca[0] - cb[0], ca[1] - cb[1], ca[2] - cb[2]};
      normalise(t);
      // The up vector minus its part along t gives a normal perpendicular to the band.
      float n[3] = {0.0f - t[1] * t[0], 1.0f - t[1] * t[1], 0.0f - t[1] * t[2]};
      normalise(n);
      const float hd = std::fabs(v - sweep) / 2.5f;
      const float hw = hd < 1.0f ? (1.0f - hd) * (1.0f - hd) : 0.0f;
      for (int32_t k = 0; k < 8; ++k) {
        if ((rows[k] & bit) == 0) continue;
        // Rows are spaced 0.34 apart around the centre line, with row 0 uppermost along n.
        const float o = (3.5f - float(k)) * 0.34f;
        const float pk[3] = {C[0] + o * n[0], C[1] + o * n[1], C[2] + o * n[2]};
        // A point is dropped before the divide when it is nearer than 1.5, and after projection
        // when it lands more than 6 pixels outside the canvas.
        if (pk[2] < 1.5f) continue;
        const float proj = 68.0f / pk[2];
        const float sx = W / 2.0f + proj * pk[0], sy = H / 2.0f - proj * pk[1];
        if (sx < -6.0f || sx > W + 6.0f || sy < -6.0f || sy > H + 6.0f) continue;
        const float size = proj * 0.3128f * P;
        // Fog is 1 up to depth 6 and fades exponentially beyond it.
        const float fog = std::min(std::exp(-0.055f * (pk[2] - 6.0f)), 1.0f);
        const float edge =
            std::clamp(0.34f * proj * std::sqrt(n[0] * n[0] + n[1] * n[1]) / std::max(size, 1.0f), 0.0f, 1.0f);
        const float shade = 0.7f * edge + 0.3f;
        const float gl = 0.42f * fog * fog * Q;
        const Color R = k == 0 ? top : B - G * (float(k) / 7.0f);
        Sprite s;
        s.x = sx;
        s.y = sy;
        s.size = size;
        s.depth = pk[2];
        s.color = R * (0.92f * fog);
        s.glow = R * (shade * gl);
        if (hw > 0.0f) {
          s.color = s.color + (Color{1.0f, 1.0f, 1.0f} - s.color) * (0.88f * hw);
          const float add = 0.3f * hw * fog;
          s.glow = s.glow + Color{add, add, add};
        }
        s.opacity = 1.0f;
        appendSprite(count, s);
      }
    }
  }
  // Every sprite is gathered before ordering and reflecting, so drawing comes last.
  orderSpriteList(count);
  reflectSprites(canvas, b, count);
  for (uint32_t i = 0; i < count; ++i) drawSprite(canvas, sprite_list[i], sprite_list[i].opacity);
}

}  // namespace

void renderHeartInTheData(Canvas& canvas, float t) {
  const float l = t - scene_start;
  const float b = (140.0f * l) / 60.0f;
  if (!std::isfinite(b)) return;
  if (b < 32.0f) {
    drawBinaryTunnel(canvas, l);
  } else {
    drawTube(canvas, l);
  }
  drawFallingDrops(canvas, b);
  reflectWaterBand(canvas, b);
  if (l > 0.0f) drawRibbon(canvas, l, b);
  refractImpacts(canvas, b);
  drawSplashes(canvas, b);
  drawWaterOverlays(canvas, b);
}
