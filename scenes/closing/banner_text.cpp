/*
 * Draws the closing scene's light on the canvas: banner text in the 8 x 11 font, heart-shaped
 * firework sparks and a horizontal scan beam. Text cells and sparks blend or overwrite the colour
 * plane and add to the glow plane, while the beam adds to both. Spark placement comes from hashing
 * the burst seed with the spark index, so a burst draws the same sparks frame to frame as its age
 * advances.
 */
#include "scenes/closing/banner_text.h"

#include <algorithm>
#include <cmath>

#include "engine/font.h"
#include "engine/hash.h"
#include "engine/maths.h"

namespace {

constexpr Color heart_white{1.0f, 0.93f, 0.99f};

inline Color toward(Color c, Color target, float a) { return c + (target - c) * a; }

// One word per glyph row, glyph_height rows per glyph, with the leftmost column in the highest
// used bit. Positions outside the cell read as unlit.
bool glyphBit(uint64_t glyph, int32_t r, int32_t c) {
  const Font& f = font_8x11;
  if (r < 0 || c < 0 || uint32_t(r) >= f.glyph_height || uint32_t(c) >= f.glyph_width) return false;
  return (f.glyph_rows.words[glyph * f.glyph_height + uint32_t(r)] >> (f.glyph_width - 1 - uint32_t(c))) & 1u;
}

// Not on the outer rows or columns, and all four neighbours lit.
bool interiorBit(uint64_t glyph, int32_t r, int32_t c) {
  const Font& f = font_8x11;
  if (r == 0 || c == 0 || uint32_t(r) + 1 == f.glyph_height || uint32_t(c) + 1 == f.glyph_width) return false;
  return glyphBit(glyph, r - 1, c) && glyphBit(glyph, r + 1, c) && glyphBit(glyph, r, c - 1) &&
         glyphBit(glyph, r, c + 1);
}

inline bool insideHeart(float X, float Y) {
  const float q = X * X + Y * Y - 1.0f;
  // The heart curve (x² + y² - 1)³ ≤ x² y³, upright when Y grows upward.
  return q * q * q <= X * X * (Y * Y * Y);
}

// The same burst seed and index give the same spark on every frame.
inline uint32_t sparkSeed(const BurstParams& params, uint32_t i) { return i * 0x9E3779B1u + params.seed * 0x85EBCA6Bu; }

// Column trunc(x) when it lies inside [0, width).
inline bool beamColumn(float x, uint32_t width, uint32_t& column) {
  // Truncation maps x in (-1, 1) to column 0; anything at or left of -1 is rejected.
  if (!(x > -1.0f && x < float(width))) return false;
  column = uint32_t(int32_t(x));
  return true;
}

}  // namespace

void drawBannerText(Canvas& canvas, std::string_view text, Color color_a, Color glow_a, uint8_t style, float y,
                    float scale, float x_offset, float wave_time, float wave_phase, float wave_amount,
                    Color color_b, Color glow_b, const BannerHighlight& highlight) {
  const Font& font = font_8x11;
  // Style 1 draws outlines only by skipping interior bits, and style 2 colours the interior with
  // color_b and glow_b; styles 0 and 3 are solid.
  const uint32_t kind = style & 3u;
  const float a = 8.0f * scale;
  // Centres the string. For example, 10 characters at scale 2 on a 320-wide canvas gives a = 16
  // and x0 = 80.
  const float x0 = (float(canvas.width) - float(text.size()) * a) / 2.0f + x_offset;
  for (size_t i = 0; i < text.size(); ++i) {
    const GlyphLookup g = glyphIndex(uint8_t(text[i]));
    if (!g.found) continue;
    const float cx = x0 + float(i) * a;
    float dy = 0.0f;
    // Each character bobs by up to 10.6 times wave_amount pixels, its phase set by its position.
    if (wave_amount > 0.0f && a > 0.0f) dy = 10.6f * wave_amount * std::sin(cx / a * 0.25f + 1.1f * wave_time + wave_phase);
    for (int32_t r = 0; r < int32_t(font.glyph_height); ++r) {
      const float top = y + dy + float(r) * scale;
      int64_t y_lo, y_hi;
      // Both edges are rounded, so neighbouring font cells abut without gaps or overlaps.
      if (!pixelSpan(std::round(top), std::round(top + scale), canvas.height, y_lo, y_hi)) continue;
      for (int32_t c = 0; c < int32_t(font.glyph_width); ++c) {
        if (!glyphBit(g.index, r, c)) continue;
        const bool interior = interiorBit(g.index, r, c);
        if (kind == 1 && interior) continue;
        const float left = cx + float(c) * scale;
        int64_t x_lo, x_hi;
        if (!pixelSpan(std::round(left), std::round(left + scale), canvas.width, x_lo, x_hi)) continue;
        Color colour = color_a, glow = glow_a;
        if (kind == 2 && interior) {
          colour = color_b;
          glow = glow_b;
        }
        if (highlight.strength > 0.0f) {
          // A diagonal band about 10 pixels wide, with y counting 0.55 as much as x. Beyond |z| =
          // 2.6 the exp term is tiny and skipped.
          const float z = ((top - highlight.sweep_y) * 0.55f + cx + float(c) * scale - highlight.sweep_x) / 10.0f;
          if (std::fabs(z) <= 2.6f) {
            const float h = highlight.strength * std::exp(-(z * z));
            if (h > 0.004f) {
              colour = toward(colour, Color{1.0f, 1.0f, 1.0f}, std::min(h, 1.0f));
              glow = glow + Color{0.4675f, 0.7225f, 0.85f} * h;
            }
          }
        }
        for (int64_t py = y_lo; py < y_hi; ++py) {
          for (int64_t px = x_lo; px < x_hi; ++px) {
            const uint64_t at = uint64_t(py) * canvas.width + uint64_t(px);
            // Colour is overwritten and glow is added, so overlapping text accumulates light.
            canvas.color[at] = colour;
            canvas.glow[at] += glow;
          }
        }
      }
    }
  }
}

uint32_t burstSparkCount(const BurstParams& params) {
  // 96 times intensity, floored and capped at 96: intensity 0.5 gives 48, and anything under one
  // spark or NaN gives 0.
  const float n = 96.0f * params.intensity;
  if (!(n >= 1.0f)) return 0;
  return n >= 96.0f ? 96u : uint32_t(n);
}

float burstSparkDirection(const BurstParams& params, uint32_t i) {
  // 96 steps of 0.065449849 make a full turn, so sparks spread evenly round the circle, each
  // jittered by up to 0.45 radians.
  return float(i) * 0.065449849f + 0.9f * (unitHash(sparkSeed(params, i) + 0x9C42321Cu) - 0.5f);
}

void drawFireworkBurst(Canvas& canvas, bool big_pass, const BurstParams& params, float age, float centre_x,
                       float centre_y) {
  const uint32_t count = burstSparkCount(params);
  // 1.79 is the 1.7 life plus the largest 0.09 start delay.
  if (!(age >= 0.0f && age <= 1.79f) || count == 0) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t k = sparkSeed(params, i);
    auto u = [k](uint32_t offset) { return unitHash(k + offset); };
    const bool big = u(0xBFC8F09Eu) < 0.16f;
    // Each call draws only the sparks whose big flag (about 16%) matches big_pass, so drawing all
    // of them needs both values.
    if (big != big_pass) continue;
    const float a = age - 0.09f * u(0xB3F15BC8u);
    if (a < 0.0f || a > 1.7f) continue;
    // Brightens over the first 0.05 s and fades from 55% of the 1.7 s life to its end.
    const float E = smoothstep(a / 0.05f) * (1.0f - smoothstep((a / 1.7f - 0.55f) / 0.45f));
    if (E <= 0.012f) continue;
    float v = 85.0f + 255.0f * std::pow(u(0x222DFC87u), 0.9f);
    float s = 2.4f + 1.8f * u(0xA819C6F2u);
    if (big) {
      v *= 1.6f;
      s *= 2.0f;
    }
    const float theta = burstSparkDirection(params, i);
    // Distance eases toward 0.62 v speed plus up to 7 pixels of scatter; x is stretched by 1.55
    // and the spark falls by 11 a².
    const float d = 0.62f * v * params.speed * (1.0f - std::exp(-a / 0.62f)) + 7.0f * u(0xCBA08574u);
    const float tw = 0.5f + 0.5f * std::sin(13.0f * a + two_pi * u(0x39DD2633u));
    const float w = 0.3f * std::sin(3.4f * a + two_pi * u(0x2E05915Du));
    const float px = centre_x + 1.55f * d * std::cos(theta);
    const float py = centre_y + d * std::sin(theta) - 11.0f * a * a;
    // The heart grows 65% over its life; hearts under 0.7 pixels are skipped.
    const float z = s * (1.0f + 0.65f * a / 1.7f);
    if (z < 0.7f) continue;
    // A white flash for the first 0.16 s.
    const float fd = 1.0f - smoothstep(a / 0.16f);
    // Testing rim times the point finds a smaller inner heart; the band outside it is the dark
    // rim. For example, z = 3 gives 3 / 1.95 = 1.54.
    const float rim = std::clamp(z / std::max(z - 1.05f, 0.35f), 1.04f, 2.6f);
    const float L = 0.34f * E * (0.62f + 0.55f * v * params.speed / 340.0f) * (0.72f + 0.55f * tw) * (1.0f + 2.0f * fd);
    const Color glow{L, 0.16f * L, 0.55f * L};
    const float cw = std::cos(w), sw = std::sin(w);

    int64_t x_lo, x_hi, y_lo, y_hi;
    // The box's far edge is inclusive: ceil(...) + 1 as the open end.
    if (!pixelSpan(std::floor(px - 1.32f * z), std::ceil(px + 1.32f * z) + 1.0f, canvas.width, x_lo, x_hi) ||
        !pixelSpan(std::floor(py - 1.32f * z), std::ceil(py + 1.32f * z) + 1.0f, canvas.height, y_lo, y_hi))
      continue;
    for (int64_t y = y_lo; y < y_hi; ++y) {
      for (int64_t x = x_lo; x < x_hi; ++x) {
        const float lx = (float(x) + 0.5f - px) / z;
        const float ly = -(float(y) + 0.5f - py) / z;
        // A cheap circle test (radius about 1.79) rejects pixels before the heart test, after
        // which the point is turned by the wobble angle w.
        if (lx * lx + ly * ly > 3.2f) continue;
        const float X = lx * cw + ly * sw, Y = ly * cw - lx * sw;
        if (!insideHeart(X, Y)) continue;
        Color colour;
        if (!insideHeart(rim * X, rim * Y)) {
          colour = {0.62f, 0.02f, 0.26f};
        } else {
          const float t = std::clamp(0.62f * (0.8f * ly - 0.6f * lx) + 0.5f, 0.0f, 1.0f);
          colour = {0.92f + 0.08f * t, 0.1f + 0.6f * t, 0.46f + 0.44f * t};
          const float hx = lx + 0.44f, hy = ly - 0.4f;
          const float q = hx * hx + hy * hy;
          if (q < 0.115f)
            colour = toward(colour, heart_white, std::clamp((1.0f - q / 0.115f) * (0.55f + 0.55f * tw), 0.0f, 1.0f));
        }
        if (fd > 0.001f) colour = toward(colour, heart_white, fd);
        const uint64_t at = uint64_t(y) * canvas.width + uint64_t(x);
        canvas.color[at] = toward(canvas.color[at], colour, E);
        canvas.glow[at] += glow;
      }
    }
  }
}

void drawScanBeam(Canvas& canvas, Color color, uint32_t seed, float y, float intensity, float travel) {
  // A non-finite y or faint intensity draws nothing.
  if (!(intensity > 0.003f) || !std::isfinite(y)) return;
  constexpr float trail[4] = {0.8f, 0.6f, 0.4f, 0.2f};
  // The beam is split between two rows by its fraction: y = 10.25 gives row 10 weight 0.75 and row
  // 11 weight 0.25.
  const float r0 = std::floor(y);
  const float f = y - r0;
  const float W = float(canvas.width);
  const Color spark = color + (Color{1.0f, 1.0f, 1.0f} - color) * 0.6f;
  for (int row = 0; row < 2; ++row) {
    const float ry = r0 + float(row);
    const float weight = row == 0 ? 1.0f - f : f;
    if (!(ry >= 0.0f && ry < float(canvas.height))) continue;
    const float w = weight * intensity;
    if (!(w > 0.003f)) continue;
    const uint64_t base = uint64_t(ry) * canvas.width;
    for (uint32_t x = 0; x < canvas.width; ++x) {
      canvas.color[base + x] += color * w;
      canvas.glow[base + x] += color * (0.35f * w);
    }
    const float sp = std::min(2.4f * intensity * weight, 1.0f);
    for (uint32_t k = 0; k < 4; ++k) {
      const float ha = unitHash(seed + 13u + k * 0x2C9277B5u);
      const float hb = unitHash(seed + 101u + k * 0xAC564B05u);
      const float dir = k % 2 == 0 ? 1.0f : -1.0f;
      // Four sparks start near the middle, within 20% of the width, and move by travel: even k go
      // right and odd k go left, at 0.7 to 1.3 times 120 pixels.
      const float x = (0.5f + 0.4f * (hb - 0.5f)) * W + dir * 120.0f * (0.7f + 0.6f * ha) * travel;
      uint32_t col;
      if (beamColumn(x, canvas.width, col)) {
        canvas.color[base + col] += spark * sp;
        canvas.glow[base + col] += spark * (0.9f * sp);
      }
      // The trail behind the head fades from 0.8 next to it to 0.2 four pixels back.
      for (int m = 1; m <= 4; ++m)
        if (beamColumn(x - float(m) * dir, canvas.width, col)) canvas.color[base + col] += color * (sp * trail[m - 1]);
    }
  }
}
