/*
 * Draws letter cards either as a centred title or, through drawLetterBand, as a scrolling band,
 * and derives the band's vertical track from a style's key list. drawLetterCard picks the branch
 * by the card's title bit. A title card slides in over the first fifth of its duration, holds, and
 * slides out over the last fifth. During the hold it sets the canvas fade and may launch the heart
 * burst, and its glyphs are drawn as wavy text, neon or stencil. titleMetrics picks the largest
 * scale that fits, and scrollTrackOffset eases between keys so that the band stays inside the
 * style's zone.
 */
#include "scenes/common/letter_cards.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"
#include "scenes/common/letter_band.h"

const LetterCard ending_letter_card{
    .text = "PIXEL LOVE",
    .duration = 18.0f,
    .title = 1,
    .hearts = 1,
};

// With default_title_style 0, a card that sets no title style of its own is drawn by drawWavyText.
// kind 0 gives band cells 14 rows high with no inset.
const LetterStyle ending_letter_style{
    .keys = {},
    .stencil_glow = 0.22f,
    .band_glow_keep = 0.45f,
    .track_period = 12.0f,
    .wave_amp = 5.0f,
    .key_step = 4.0f,
    .ease_beats = 1.0f,
    .track_start = 0.0f,
    .ease_power = 3.0f,
    .overshoot = 0.0f,
    .zone_height = 68,
    .zone_margin = 2.0f,
    .ink_dim = 0.26f,
    .glow_gain = 0.35f,
    .stencil_gain = 2.4f,
    .heart_glow_gain = 0.8f,
    .track_amp = 0.0f,
    .band_margin = 3,
    .band_color_keep = 0.16f,
    .heart_tint_gain = 0.8f,
    .edge_light = 0.0f,
    .edge_glow = 0.045f,
    .sweep_period = 0.0f,
    .sweep_width = 7.0f,
    .heart_tint = 0.85f,
    .neon_gain = 1.55f,
    .hue_follow = 0.0f,
    .glyph_scale = 1.0f,
    .default_title_style = 0,
    .band_on = 0,
    .kind = 0,
    .compact = 0,
};

namespace {

constexpr Color title_ink{1.0f, 0.6f, 0.88f};
constexpr Color burst_rose{1.0f, 0.1f, 0.5f};

// Float to a pixel index, truncated toward zero; far-off values are pinned so the conversion
// stays defined (they are clipped right after).
int64_t truncPixel(float v) {
  if (!(v > -1e9f)) return -1000000000;
  if (v > 1e9f) return 1000000000;
  return int64_t(v);
}

void dimRect(Canvas& canvas, int64_t x0, int64_t y0, int64_t x1, int64_t y1, float k) {
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, canvas.width);
  y1 = std::min<int64_t>(y1, canvas.height);
  for (int64_t y = y0; y < y1; ++y) {
    Color* col = canvas.color + uint64_t(y) * canvas.width;
    Color* glw = canvas.glow + uint64_t(y) * canvas.width;
    for (int64_t x = x0; x < x1; ++x) {
      col[x] = {col[x].r * k, col[x].g * k, col[x].b * k};
      glw[x] = {glw[x].r * k, glw[x].g * k, glw[x].b * k};
    }
  }
}

bool smallBit(uint8_t ch, int32_t c, int32_t r) {
  return (smallFontGlyph(ch)[r] >> (4 - c)) & 1u;
}

// Sixteen small hearts fly out from the big one, one after another, as the hold begins.
void drawHeartBurst(Canvas& canvas, const LetterCard& card, float local, float hx, float hy) {
  // sigma reaches 0 a little after the hold begins at 20% of the duration (at local = 0.2 *
  // duration + 0.35). Each of the sixteen hearts starts 0.33/16 later than the one before and
  // lives for 0.3. The last one (i = 15) therefore starts at sigma ≈ 0.31 and is gone by 0.61,
  // inside the 0.85 window.
  const float sigma = (local - 0.2f * card.duration) * 60.0f / 140.0f - 0.15f;
  if (!(sigma >= 0.0f && sigma <= 0.85f)) return;
  const int64_t W = canvas.width, H = canvas.height;
  if (W == 0 || H == 0) return;
  for (int i = 0; i < 16; ++i) {
    const float tau = sigma - 0.33f * float(i) / 16.0f;
    if (tau < 0.0f || tau > 0.3f) continue;
    const float q = tau / 0.3f;
    // The opacity rises over the first 18% of each heart's life and fades over the last 55%.
    const float beta = smoothstep(q / 0.18f) * (1.0f - smoothstep((q - 0.45f) / 0.55f));
    if (!(beta > 0.01f)) continue;
    const float phi = two_pi * float(i) / 16.0f + 0.2f;
    const float r = (0.4f * q + 0.75f) * 28.0f;
    const float px = hx + r * std::cos(phi);
    const float py = hy + r * std::sin(phi);
    // Inclusive square, clamped to the last column and row.
    const int64_t x0 = std::max<int64_t>(truncPixel(px - 7.5f), 0);
    const int64_t x1 = std::min<int64_t>(truncPixel(px + 7.5f), W - 1);
    const int64_t y0 = std::max<int64_t>(truncPixel(py - 7.5f), 0);
    const int64_t y1 = std::min<int64_t>(truncPixel(py + 7.5f), H - 1);
    for (int64_t y = y0; y <= y1; ++y) {
      // This is the same implicit heart as the big one, at 5 px per unit, with y flipped so the
      // point faces down. The rr > 3 test skips the far corners before the cubic.
      const float c = (float(y) - py) / -5.0f;
      Color* col = canvas.color + uint64_t(y) * canvas.width;
      Color* glw = canvas.glow + uint64_t(y) * canvas.width;
      for (int64_t x = x0; x <= x1; ++x) {
        const float a = (float(x) - px) / 5.0f;
        const float rr = a * a + c * c;
        if (rr > 3.0f) continue;
        const float k = rr - 1.0f;
        if (k * k * k - a * a * (c * c * c) > 0.0f) continue;
        Color& p = col[x];
        p.r = p.r + (burst_rose.r - p.r) * beta;
        p.g = p.g + (burst_rose.g - p.g) * beta;
        p.b = p.b + (burst_rose.b - p.b) * beta;
        const float g = 0.85f * beta;
        glw[x].r += g * burst_rose.r;
        glw[x].g += g * burst_rose.g;
        glw[x].b += g * burst_rose.b;
      }
    }
  }
}

// Neon: each glyph lit in the glow plane over darkened ink, with a dark rim one cell around it.
void drawNeonChar(Canvas& canvas, uint8_t ch, int64_t ix, int64_t y, int32_t s,
                  const LetterStyle& style, float pulse) {
  // Sized for scale 3: 5 * 3 + 2 columns by 7 * 3 + 2 rows, which is the glyph plus a one-cell
  // border.
  constexpr int32_t max_w = 17, max_h = 23;  // scale 3
  uint8_t mask[max_h][max_w] = {};
  const int32_t mw = 5 * s + 2, mh = 7 * s + 2;
  for (int32_t r = 0; r < 7; ++r)
    for (int32_t c = 0; c < 5; ++c)
      if (smallBit(ch, c, r))
        for (int32_t yy = 0; yy < s; ++yy)
          for (int32_t xx = 0; xx < s; ++xx) mask[1 + r * s + yy][1 + c * s + xx] = 1;

  const float rim = 1.0f + 0.62f * (style.ink_dim - 1.0f);
  const float lit_gain = 0.8f * pulse + 0.7f;
  for (int32_t my = 0; my < mh; ++my) {
    const int64_t y_px = y - 1 + my;
    if (y_px < 0 || y_px >= int64_t(canvas.height)) continue;
    for (int32_t mx = 0; mx < mw; ++mx) {
      const int64_t x_px = ix - 1 + mx;
      if (x_px < 0 || x_px >= int64_t(canvas.width)) continue;
      int32_t c8 = 0;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const int32_t ny = my + dy, nx = mx + dx;
          // Counts the lit neighbours inside the mask. Border cells see the glyph through this
          // count, which is what produces the rim.
          if (ny >= 0 && ny < mh && nx >= 0 && nx < mw) c8 += mask[ny][nx];
        }
      Color& col = canvas.color[uint64_t(y_px) * canvas.width + uint64_t(x_px)];
      Color& glw = canvas.glow[uint64_t(y_px) * canvas.width + uint64_t(x_px)];
      if (mask[my][mx]) {
        const float kappa = (float(c8) / 16.0f + 0.5f) * lit_gain * style.neon_gain;
        const float k = style.ink_dim;
        col = {col.r * k, col.g * k, col.b * k};
        glw = {glw.r * k + kappa * 1.7f, glw.g * k + kappa * 0.494f, glw.b * k + kappa * 1.024f};
      } else if (c8 > 0) {
        // Rim pixels get the same partial darkening that the band letters use: 1 + 0.62 * (ink_dim
        // - 1).
        col = {col.r * rim, col.g * rim, col.b * rim};
        glw = {glw.r * rim, glw.g * rim, glw.b * rim};
      }
    }
  }
}

// Stencil: a dark box with the glyph cut out of it, through which the picture shows brighter.
void drawStencilChar(Canvas& canvas, uint8_t ch, int64_t ix, int64_t y, int32_t s,
                     const LetterStyle& style) {
  // The dim must come first: glyph pixels divide by 0.28 to recover the picture before brightening
  // it, and the glow is restored the same way.
  dimRect(canvas, ix - 1, y - 1, ix + 5 * s + 1, y + 7 * s + 1, 0.28f);
  const float gain = style.stencil_gain;
  const float glow_share = 0.8f * style.stencil_glow;
  for (int32_t r = 0; r < 7; ++r)
    for (int32_t c = 0; c < 5; ++c) {
      if (!smallBit(ch, c, r)) continue;
      const int64_t x0 = std::max<int64_t>(ix + c * s, 0);
      const int64_t x1 = std::min<int64_t>(ix + (c + 1) * s, canvas.width);
      const int64_t y0 = std::max<int64_t>(y + r * s, 0);
      const int64_t y1 = std::min<int64_t>(y + (r + 1) * s, canvas.height);
      for (int64_t py = y0; py < y1; ++py)
        for (int64_t px = x0; px < x1; ++px) {
          Color& col = canvas.color[uint64_t(py) * canvas.width + uint64_t(px)];
          Color& glw = canvas.glow[uint64_t(py) * canvas.width + uint64_t(px)];
          const Color o{col.r / 0.28f, col.g / 0.28f, col.b / 0.28f};
          col = {gain * o.r + 0.35f * (title_ink.r - gain * o.r) + 0.1f,
                 gain * o.g + 0.35f * (title_ink.g - gain * o.g) + 0.006f,
                 gain * o.b + 0.35f * (title_ink.b - gain * o.b) + 0.045f};
          glw = {glw.r / 0.28f + glow_share * o.r + 0.05f, glw.g / 0.28f + glow_share * o.g + 0.003f,
                 glw.b / 0.28f + glow_share * o.b + 0.0225f};
        }
    }
}

void drawTitleCard(Canvas& canvas, const LetterCard& card, const LetterStyle& style, float local,
                   float pulse, float heart_x, float heart_y) {
  if (!(card.duration > 0.0f)) return;
  const float W = float(canvas.width);
  const float p = local / card.duration;
  const TitleMetrics m = titleMetrics(card, canvas.width);
  const int32_t s = m.scale;
  const int32_t gh = card.font ? int32_t(card.font->glyph_height) : 7;
  const float x0 = (W - float(m.width)) / 2.0f;
  const int64_t y = (int64_t(canvas.height) - int64_t(gh) * s) / 2;
  float x = x0;
  // The entry is an ease-out: at p = 0.1, k = 0.5, and x has covered 75% of the way from W + 20 to
  // x0. The exit mirrors it with an ease-in toward -20 - width.
  if (p < 0.2f) {
    const float k = 1.0f - p / 0.2f;
    x = (W + 20.0f) + (x0 - (W + 20.0f)) * (1.0f - k * k);
  } else if (p > 0.8f) {
    const float k = (p - 0.8f) / 0.2f;
    x = x0 + (-20.0f - float(m.width) - x0) * (k * k);
  }

  if (p >= 0.2f && p <= 0.8f) {
    canvas.fade = std::min(0.14f + 0.1f * pulse, 1.0f);
    canvas.fade_color = {1.0f, 0.3f, 0.7f};
    if (card.hearts) drawHeartBurst(canvas, card, local, heart_x, heart_y);
  }

  // Taken modulo 4: 0 gives wavy text, 1 gives neon, and 2 and 3 give stencil.
  const uint8_t glyph_style = (card.has_title_style ? card.title_style : style.default_title_style) % 4;
  if (glyph_style == 0) {
    drawWavyText(canvas, card.text, uint32_t(card.text.size()), s, x, float(y), 0.0f, local,
                 title_ink, Color{0.95f, 0.2f, 0.62f}, card.font);
    return;
  }
  for (size_t i = 0; i < card.text.size(); ++i) {
    // Neon and stencil always use the small 5x7 glyphs on a 6 * s advance, even when the card has
    // a font.
    const float xi = x + float(6 * s) * float(i);
    if (xi > W || xi < float(-5 * s)) continue;
    const uint8_t ch = uint8_t(card.text[i]);
    if (ch == ' ') continue;
    const int64_t ix = int64_t(xi);
    if (glyph_style == 1)
      drawNeonChar(canvas, ch, ix, y, s, style, pulse);
    else
      drawStencilChar(canvas, ch, ix, y, s, style);
  }
}

}  // namespace

TitleMetrics titleMetrics(const LetterCard& card, uint32_t canvas_width) {
  const int64_t a = card.font ? int64_t(card.font->advance) : 6;
  // The gap after the last advance is not counted. "PIXEL LOVE" at advance 6 gives w1 = 59. On a
  // 160 px canvas m = 152: 3 * 59 = 177 is too wide and 2 * 59 = 118 fits, so s = 2 and the width
  // is 118.
  const int64_t w1 = int64_t(card.text.size()) * a - 1;
  const int64_t m = std::min<int64_t>(canvas_width, 177) - 8;
  const int32_t s = 3 * w1 <= m ? 3 : (2 * w1 <= m ? 2 : 1);
  return {s, int32_t(w1 * s)};
}

float scrollTrackOffset(int32_t canvas_height, int32_t area_height, const LetterStyle& style,
                        float beats) {
  if (style.keys.empty()) {
    if (style.track_amp == 0.0f) return 0.0f;
    return style.track_amp * std::sin(beats * two_pi / style.track_period);
  }
  const BandLetterGeometry geo = bandLetterGeometry(style);
  const int32_t Hc = canvas_height;
  const int32_t Ah = area_height != 0 ? area_height : Hc;
  const int32_t B = (Hc - Ah) / 2 + Ah - 26;

  const int64_t n = int64_t(style.keys.size());
  // u counts key steps since track_start; steps shorter than 0.25 beats are treated as 0.25.
  const float u = (beats - style.track_start) / std::max(style.key_step, 0.25f);
  const float kf = std::floor(u);
  // Far-off clocks only need the key index modulo n; pin them so the conversion stays defined.
  const int64_t k = int64_t(std::clamp(kf, -1e15f, 1e15f));
  // C++ % keeps the sign of a negative k, so adding n and taking % again folds both indices into
  // [0, n).
  const int64_t k0 = ((k % n) + n) % n;
  const int64_t k1 = (((k + 1) % n) + n) % n;
  // x is how far the ease has run: the time into the step divided by ease_beats, capped at 1 so
  // the track holds the next key for the rest of the step. With key_step 4 and ease_beats 1, a
  // tenth into the step is 0.4 beats, so x = 0.4.
  const float x = std::min(style.key_step * (u - kf) / std::max(style.ease_beats, 0.05f), 1.0f);
  float y;
  if (style.overshoot > 0.0f) {
    const float c = 1.70158f * style.overshoot;
    const float xm = x - 1.0f;
    y = 1.0f + (c + 1.0f) * (xm * xm * xm) + c * (xm * xm);
  } else {
    // A power ease-out: power 3 at x = 0.4 gives 1 - 0.6^3 = 0.784.
    y = 1.0f - std::pow(1.0f - x, style.ease_power);
  }
  assert(k0 >= 0 && k0 < n && k1 >= 0 && k1 < n);
  const float v = style.keys[size_t(k0)] + (style.keys[size_t(k1)] - style.keys[size_t(k0)]) * y;

  const float D = float(Hc - style.zone_height) * 0.5f;
  const float lo = style.zone_margin + D - float(geo.f) + float(style.band_margin);
  const float hi = float(style.zone_height) + D - style.zone_margin -
                   float(geo.e + 2 * style.band_margin) - float(geo.f - style.band_margin);
  // The result is relative to the panel row B, which letterBandRows adds back. Key value 0 puts
  // the band's top zone_margin below the zone top (the zone top is D rows from the canvas top).
  // Key value 1 puts the band's bottom zone_margin above the zone bottom, ignoring truncation.
  return lo + (hi - lo) * v - float(B);
}

void drawLetterCard(Canvas& canvas, const LetterCard& card, int32_t area_height,
                    const LetterStyle& style, bool keep_in, bool keep_out, float local,
                    float clock, float pulse, float heart_x, float heart_y, float track) {
  if (card.title & 1u)
    drawTitleCard(canvas, card, style, local, pulse, heart_x, heart_y);
  else
    drawLetterBand(canvas, card, area_height, style, keep_in, keep_out, local, clock, pulse, track);
}

void drawWavyText(Canvas& canvas, std::string_view text, uint32_t length, int32_t scale, float x0,
                  float y0, float amp, float t, Color color, Color glow, const Font* font) {
  const int32_t gw = font ? int32_t(font->glyph_width) : 5;
  const int32_t gh = font ? int32_t(font->glyph_height) : 7;
  const float a = font ? float(font->advance) : 6.0f;
  const float W = float(canvas.width);
  const size_t n = std::min<size_t>(length, text.size());
  for (size_t i = 0; i < n; ++i) {
    const float x = a * float(scale) * float(i) + x0;
    if (x > W || x < float(-gw * scale)) continue;
    // Each letter bobs by amp on a sine of its x and t; amp 0, which the title card passes, keeps
    // the letters on y0.
    const int64_t y = truncPixel(std::sin(0.045f * x + 2.3f * t) * amp + y0);
    const int64_t ix = int64_t(x);
    const uint8_t ch = uint8_t(text[i]);
    if (ch == ' ') continue;
    // Each glyph's box gets the same 0.28 dim, with a one-pixel border, before the glyph is drawn.
    // Without a font, a 5x7 glyph at advance 6 is assumed.
    dimRect(canvas, ix - 1, y - 1, ix + int64_t(gw) * scale + 1, y + int64_t(gh) * scale + 1, 0.28f);
    // Rows far beyond the canvas draw nothing anyway; keep them inside int32 for the drawers.
    const int32_t yc = int32_t(std::clamp<int64_t>(y, -100000, 100000));
    if (font)
      drawFontGlyph(*font, canvas, ch, int32_t(ix), yc, scale, color, glow);
    else
      drawSmallGlyph(canvas, ch, int32_t(ix), yc, scale, color, glow);
  }
}
