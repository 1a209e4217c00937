/*
 * Draws every greeting group whose window holds beat b. drawGroup fixes a Layout and a Sweep once
 * per group, hands them to drawRow for each row and only then to drawGlints, which sparkles where
 * the rows have just made the glow plane bright. Rows stack by greetingStack and type in from the
 * side greetingTypingSign picks. Over a group's last 0.45 beats the letters scatter along
 * greetingScatter.
 */
#include "scenes/closing/greetings.h"

#include <algorithm>
#include <cmath>

#include "engine/font.h"
#include "engine/hash.h"
#include "engine/maths.h"
#include "scenes/closing/captions.h"

namespace {

constexpr Color glint_tint{0.94f, 0.99f, 1.0f};
constexpr Color cursor_glow_tint{0.6475f, 0.6175f, 0.85f};

inline void maxInto(Color& dst, Color c) {
  dst.r = std::max(dst.r, c.r);
  dst.g = std::max(dst.g, c.g);
  dst.b = std::max(dst.b, c.b);
}

inline float brightest(Color c) { return std::max(c.r, std::max(c.g, c.b)); }

// Glyphs take eight row words each, with column 0 in bit 7; a character not in the font draws
// nothing.
inline bool letterBit(uint8_t ch, int32_t row, int32_t col) {
  const GlyphLookup g = glyphIndex(ch);
  if (!g.found) return false;
  return (font_8x8.glyph_rows.words[g.index * 8 + uint64_t(row)] >> (7 - col)) & 1u;
}

// A float pixel bound cut to [lo, hi] as an integer; NaN gives lo.
inline int64_t cutTo(float v, int64_t lo, int64_t hi) {
  if (!(v > float(lo))) return lo;
  if (!(v < float(hi))) return hi;
  return int64_t(v);
}

// The slanted highlight is the line x + 0.9 y = P in pixel space; it is inactive between sweeps.
struct Sweep {
  bool active = false;
  float P = 0.0f;
};

void putGlint(Canvas& canvas, int64_t x, int64_t y, float w) {
  if (x < 0 || y < 0 || x >= int64_t(canvas.width) || y >= int64_t(canvas.height)) return;
  const uint64_t i = uint64_t(y) * canvas.width + uint64_t(x);
  const Color c = glint_tint * w;
  canvas.color[i] += c;
  canvas.glow[i] += c * 0.22f;
}

// Shared by every row and the glints: s is the font scale, B the block height, pitch the step from
// one row's top to the next, and left/widest the span of the longest name.
struct Layout {
  float s, gap, B, pitch, top, widest, left;
};

void drawRow(Canvas& canvas, const GreetingGroup& grp, uint32_t g, uint32_t r, const Layout& lay, float a,
             float day, const Sweep& sweep) {
  const std::string_view name = grp.names[r];
  const uint32_t n = uint32_t(grp.names.size());
  const float W = float(canvas.width), H = float(canvas.height);
  const float D = grp.duration;
  const float s = lay.s, cell = 8.0f * s;
  const int32_t len = int32_t(name.size());
  const float w_r = cell * float(len);
  const float x_r = W / 2.0f - w_r / 2.0f;
  const float y_r = lay.top + float(r) * lay.pitch;
  const int32_t sign = greetingTypingSign(g, r, n);

  // reveal is the typing head in pixels from the row's start, from -5 at a = 0 to w_r + 5 at a =
  // 0.35. With 5 letters at s = 1 (cell 8, w_r 40) and a = 0.175, reveal = 20 and typed = 2:
  // letters 0 and 1 show, letter 2 is under the cursor.
  const float reveal = (w_r + 10.0f) * a / 0.35f - 5.0f;
  const float typed_f = std::floor(reveal / cell);
  const int32_t typed = int32_t(std::clamp(typed_f, -1.0f, float(len) + 1.0f));

  // e is the exit progress, 0 until 0.45 before the group's end and 1 at its end; letters dim as
  // (1 - e)^2, scatter 30 e^2 pixels and fade out fully in the last 18% of the exit.
  const float e = std::clamp((a - (D - 0.45f)) / 0.45f, 0.0f, 1.0f);
  const float fade_out = 1.0f - smoothstep((e - 0.82f) / 0.18f);
  const float dim = day * (1.0f - e) * (1.0f - e);
  const float scatter = e * e * 30.0f;
  const float sway = 0.1f * std::sin(two_pi * a / std::max(D, 0.05f));

  // Inclusive bounds cut to the canvas; the upper ones may drop to -1, so a row wholly above or
  // left of the canvas gives an empty loop.
  const int64_t y_lo = cutTo(std::floor(y_r), 0, int64_t(canvas.height) - 1);
  const int64_t y_hi = cutTo(std::ceil(y_r + cell), -1, int64_t(canvas.height) - 1);
  const int64_t x_lo = cutTo(std::floor(x_r), 0, int64_t(canvas.width) - 1);
  const int64_t x_hi = cutTo(std::ceil(x_r + w_r), -1, int64_t(canvas.width) - 1);
  for (int64_t y = y_lo; y <= y_hi; ++y) {
    const float gr_f = std::floor((float(y) + 0.5f - y_r) / s);
    if (!(gr_f >= 0.0f && gr_f <= 7.0f)) continue;
    const int32_t gr = int32_t(gr_f);
    // v maps the whole block to about 0.1..0.9 of the gradient plus sway, so all rows share one
    // ramp; B is floored at 1 for an empty block.
    const float v = ((float(y) + 0.5f - lay.top) / std::max(lay.B, 1.0f) - 0.5f) * 0.8f + 0.5f + sway;
    const Color E = gradientColor(grp.gradient, v);
    for (int64_t x = x_lo; x <= x_hi; ++x) {
      const float q = (float(x) + 0.5f - x_r) / s;
      if (!(q >= 0.0f)) continue;
      const int32_t i = int32_t(q / 8.0f);
      if (i >= len) continue;
      const int32_t col = std::clamp(int32_t(std::floor(q - 8.0f * float(i))), 0, 7);
      if (!letterBit(uint8_t(name[size_t(i)]), gr, col)) continue;
      const int32_t j = sign > 0 ? i : len - 1 - i;
      Color& c = canvas.at(uint32_t(x), uint32_t(y));
      if (j > typed) {
        maxInto(c, E * (0.05f * day));  // a faint ghost of what is still to come
        continue;
      }
      if (j == typed) continue;  // under the cursor
      if (e == 0.0f) {
        // fresh is 1 as the typing head leaves letter j and 0 about 2.17 cells later, so a new
        // letter flashes toward white (m up to 0.9) and settles to the gradient; the sweep adds h,
        // rising to 1 on its line within 10 units.
        const float fresh = 1.0f - std::clamp((reveal - float(j + 1) * cell) / cell / 2.1666667f, 0.0f, 1.0f);
        const float f = fresh * fresh;
        float m = 0.9f * f, h = 0.0f;
        if (sweep.active) {
          const float d = std::fabs(float(x) + 0.5f + 0.9f * (float(y) + 0.5f) - sweep.P);
          if (d < 10.0f) {
            h = (1.0f - d / 10.0f) * (1.0f - d / 10.0f);
            m = std::min(0.9f * f + h, 1.0f);
          }
        }
        maxInto(c, (E + (Color{1.0f, 1.0f, 1.0f} - E) * m) * day);
        canvas.glowAt(uint32_t(x), uint32_t(y)) += E * 0.3f * day * (1.0f + 2.0f * f + 3.2f * h);
        continue;
      }
      // While exiting, the letter stays put but dims, and six points along its scatter vector grow
      // brighter and whiter toward the far end (white mix k/12, brightness k/12 + 0.14), with glow
      // only at the last.
      maxInto(c, E * dim);
      const ScatterStep V = greetingScatter(float(x) + 0.5f, float(y) + 0.5f, W, H, scatter);
      for (int32_t k = 1; k <= 6; ++k) {
        const float kx = std::round(float(x) + float(k) / 6.0f * V.x);
        const float ky = std::round(float(y) + float(k) / 6.0f * V.y);
        if (!(kx >= 0.0f && kx < W && ky >= 0.0f && ky < H)) continue;
        const float kk = float(k) / 12.0f;
        const uint32_t px = uint32_t(kx), py = uint32_t(ky);
        maxInto(canvas.at(px, py), (E + (Color{1.0f, 1.0f, 1.0f} - E) * kk) * ((kk + 0.14f) * day * fade_out));
        if (k == 6) canvas.glowAt(px, py) += E * (0.6f * 0.64f * day * fade_out * 0.3f);
      }
    }
  }

  // The cursor: solid while typing, blinking once the name is complete, gone on the way out.
  const bool typing = typed < len;
  // The blink starts as typing ends at a = 0.35: shown 0.44 of every 0.8 and only before the exit;
  // fmod is negative for a < 0.35, hence the wrap.
  float blink = std::fmod(a - 0.35f, 0.8f);
  if (blink < 0.0f) blink += 0.8f;
  if (!typing && !(blink < 0.44f && e == 0.0f)) return;
  const float c = typing ? 0.45f : 0.1f;
  const float kk = float(std::clamp(typed, 0, len));
  // For sign +1 the cursor sits on letter typed, or just past the last letter once complete; for
  // sign -1 it is mirrored from the right edge and ends one cell left of the row.
  const float bx = sign > 0 ? x_r + kk * cell : x_r + w_r - (kk + 1.0f) * cell;
  const float by = y_r;
  const Color tint{0.53f + 0.47f * c, 0.49f + 0.51f * c, 0.8f + 0.2f * c};
  const Color light = cursor_glow_tint * (typing ? 0.77f : 0.1925f);
  const int64_t cy_lo = cutTo(std::floor(by), 0, int64_t(canvas.height) - 1);
  const int64_t cy_hi = cutTo(std::ceil(by + cell), -1, int64_t(canvas.height) - 1);
  const int64_t cx_lo = cutTo(std::floor(bx), 0, int64_t(canvas.width) - 1);
  const int64_t cx_hi = cutTo(std::ceil(bx + cell), -1, int64_t(canvas.width) - 1);
  for (int64_t y = cy_lo; y <= cy_hi; ++y) {
    const float oy = std::min(std::min(float(y) + 1.0f, by + cell) - std::max(float(y), by), 1.0f);
    if (!(oy > 0.01f)) continue;
    for (int64_t x = cx_lo; x <= cx_hi; ++x) {
      const float ox = std::min(std::min(float(x) + 1.0f, bx + cell) - std::max(float(x), bx), 1.0f);
      if (!(ox > 0.01f)) continue;
      const float coverage = ox * oy * day;
      maxInto(canvas.at(uint32_t(x), uint32_t(y)), tint * coverage);
      canvas.glowAt(uint32_t(x), uint32_t(y)) += light * coverage;
    }
  }
}

void drawGlints(Canvas& canvas, const GreetingGroup& grp, uint32_t g, const Layout& lay, float a, float day,
                const Sweep& sweep) {
  const float D = grp.duration;
  const float life = smoothstep((a - 0.35f) / 0.3f) * (1.0f - smoothstep((a - (D - 0.65f)) / 0.2f));
  if (!(life > 0.004f)) return;
  const float G = life * 1.9f * day;
  const int64_t W = canvas.width, H = canvas.height;
  const uint32_t g0 = g - 1;
  const uint32_t S1 = g0 * 0x4C9686FDu + 0x8216DDE5u;
  const uint32_t S2 = g0 * 0x9E37u + 0x51A2u;
  const uint32_t S3 = (S2 ^ 0x7A11u) * 0x85EBCA6Bu + 0x27D4EB2Fu;
  const uint32_t count = 4 * std::min<uint32_t>(uint32_t(grp.names.size()), 8) + 7;
  for (uint32_t i = 0; i <= count; ++i) {
    const uint32_t o = i * 0x9E3779B9u;
    // Each glint has its own phase and a 0.9-beat cycle; c, the cycle number, picks a fresh
    // position each cycle, and t rises and falls within it.
    const float w = glintHash(S1 + o) + a / 0.9f;
    const float c = std::floor(w);
    const float t = std::sin(pi * (w - c));
    const uint32_t base = (uint32_t(int32_t(c)) * 0x9E3779B1u + S2) * 0x85EBCA6Bu;
    const float xf = glintHash(base + o + 0xADC0B59Au) * (lay.widest + 20.0f) + lay.left - 10.0f;
    const float yf = glintHash(base + o + 0x33AC8005u) * (lay.B + 12.0f) + lay.top - 6.0f;
    const float xr = std::round(xf), yr = std::round(yf);
    if (!(xr > 0.0f && xr < float(W - 1) && yr > 0.0f && yr < float(H - 1))) continue;
    const int64_t x = int64_t(xr), y = int64_t(yr);
    // A glint shows only where this frame's letters already put glow above 0.09; the sweep can
    // raise it up to 2.6 times.
    const float M = brightest(canvas.glow[uint64_t(y) * canvas.width + uint64_t(x)]);
    if (!(M > 0.09f)) continue;
    float I = smoothstep((M - 0.09f) * 4.0f) * G * t * t;
    if (sweep.active) {
      const float d = std::fabs(xf + 0.9f * yf - sweep.P);
      if (d < 10.0f) I *= 1.0f + 1.6f * (1.0f - d / 10.0f) * (1.0f - d / 10.0f);
    }
    if (!(I > 0.01f)) continue;
    const float Lg = (0.7f + 0.9f * glintHash(o + S3)) * 3.5f;
    const int32_t K = int32_t(Lg);
    for (int32_t k = -K; k <= K; ++k) {
      const float f = 1.0f - float(std::abs(k)) / (Lg + 1.0f);
      putGlint(canvas, x + k, y, I * f * f);
      if (k != 0) putGlint(canvas, x, y + k, I * f * f);
    }
    const float L2 = 0.55f * Lg;
    if (!(L2 > 0.5f)) continue;
    const int32_t K2 = int32_t(L2);
    for (int32_t k = -K2; k <= K2; ++k) {
      if (k == 0) continue;
      const float f = 1.0f - float(std::abs(k)) / (L2 + 1.0f);
      putGlint(canvas, x + k, y + k, 0.5f * I * f * f);
      putGlint(canvas, x + k, y - k, 0.5f * I * f * f);
    }
  }
}

void drawGroup(Canvas& canvas, const GreetingGroup& grp, uint32_t g, float a, float day) {
  const float W = float(canvas.width), H = float(canvas.height);
  const float D = grp.duration;
  // The scale grows from 0.94 to 1.14 over the group but keeps the longest name within 92% of the
  // width: at W = 160 a 20-letter name caps it at 0.92. greetingStack may shrink it further.
  float s = 0.94f + 0.2f * a / D;
  for (std::string_view name : grp.names)
    if (!name.empty()) s = std::min(s, 0.92f * W / (8.0f * float(name.size())));
  const GreetingStack stack = greetingStack(uint32_t(grp.names.size()), s);
  Layout lay;
  lay.s = stack.scale;
  lay.gap = stack.gap;
  lay.B = stack.height;
  lay.pitch = 8.0f * lay.s + lay.gap;
  lay.top = 0.47f * H - lay.B / 2.0f;
  lay.widest = 0.0f;
  for (std::string_view name : grp.names) lay.widest = std::max(lay.widest, 8.0f * lay.s * float(name.size()));
  lay.left = W / 2.0f - lay.widest / 2.0f;

  Sweep sweep;
  if (a >= 0.5f) {
    // Sweeps start at a = 0.5, repeat every 1.8 beats and last 0.7; one runs only if it ends (1.8
    // k + 1.2) before the exit at D - 0.45. At a = 2.6, k = 1 and u = 0.3, so it needs D >= 3.45.
    // Direction alternates each sweep, odd groups starting forward.
    const float k = std::floor((a - 0.5f) / 1.8f);
    const float u = (a - 0.5f) - 1.8f * k;
    if (u < 0.7f && 1.8f * k + 1.2f <= D - 0.45f + 0.0001f) {
      const bool even_k = std::fmod(k, 2.0f) == 0.0f;
      const bool forward = even_k == (g % 2 == 1);
      const float P0 = 0.9f * lay.top + lay.left - 15.0f;
      const float P1 = 0.9f * (lay.top + lay.B) + lay.left + lay.widest + 15.0f;
      sweep.active = true;
      sweep.P = forward ? P0 + (P1 - P0) * (u / 0.7f) : P1 + (P0 - P1) * (u / 0.7f);
    }
  }

  for (uint32_t r = 0; r < grp.names.size(); ++r) drawRow(canvas, grp, g, r, lay, a, day, sweep);
  drawGlints(canvas, grp, g, lay, a, day, sweep);
}

}  // namespace

// For example n = 4, s = 1: 32 + 6 <= 56, so gap 2 and height 38. n = 6, s = 1.1: 52.8 + 10 > 56
// but 52.8 <= 56, so gap 0.64 and height 56. n = 8, s = 1: 64 > 56, so scale 0.875, no gap, height
// 56. n = 0 gives height 0.
GreetingStack greetingStack(uint32_t n, float s) {
  const float total = 8.0f * float(n) * s;
  const float gaps = float(n > 0 ? n - 1 : 0);
  GreetingStack out{s, 0.0f, total};
  if (total + 2.0f * gaps <= 56.0f) {
    out.gap = 2.0f;
  } else if (total <= 56.0f) {
    out.gap = std::max((56.0f - total) / std::max(gaps, 1.0f), 0.0f);
  } else {
    out.scale = 56.0f / (8.0f * float(n));
    out.height = 56.0f;
    return out;
  }
  out.height = total + gaps * out.gap;
  return out;
}

// Odd groups start from the left, and rows an odd distance from row rows / 2 flip: five rows in
// group 1 give +, -, +, -, +.
int32_t greetingTypingSign(uint32_t group, uint32_t row, uint32_t rows) {
  int32_t sign = group % 2 == 1 ? 1 : -1;
  const int64_t from_middle = std::abs(int64_t(row) - int64_t(rows / 2));
  if (from_middle % 2 == 1) sign = -sign;
  return sign;
}

// The step points away from the canvas centre with length scatter times 0.25 at the centre rising
// to 1 at 45 pixels; within a pixel of the centre it takes a fixed +x, -y diagonal.
ScatterStep greetingScatter(float px, float py, float width, float height, float scatter) {
  const float dx = px - width / 2.0f, dy = py - height / 2.0f;
  const float L = std::sqrt(dx * dx + dy * dy);
  const float magnitude = (0.25f + 0.75f * std::min(L / 45.0f, 1.0f)) * scatter;
  if (!(L > 1.0f)) return {0.7f * magnitude, -0.7f * magnitude};
  return {magnitude * (dx / L), magnitude * (dy / L)};
}

void drawGreetings(Canvas& canvas, float b, float day) {
  if (canvas.width == 0 || canvas.height == 0) return;
  for (uint32_t g = 1; g <= greeting_group_count; ++g) {
    const GreetingGroup& grp = greeting_groups[g - 1];
    const float a = b - grp.start_beat;
    if (!(a >= 0.0f && a <= grp.duration) || grp.names.empty()) continue;
    drawGroup(canvas, grp, g, a, day);
  }
}
