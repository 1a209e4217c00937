/*
 * Draws the scroller as a function of P and g alone. From P it derives the eased scroll offset, a
 * white pulse every third beat, and the extra height inserted above each of the eight glyph rows,
 * which sets each row's screen y. It fills a grey band behind the text, then paints every lit bit
 * of every visible character as a two-pixel-wide stroke through Painter. Pixels at the ends of a
 * stroke's runs take the rainbow edge colour; inner pixels take the screen-fixed gradient.
 */
#include "scenes/opening/stretch_scroller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/raster_bars_tables.h"
#include "engine/glyph_set.h"
#include "engine/hash.h"
#include "engine/maths.h"

namespace {

// Character m of the scroll is scroller_text[m % 130], so the text repeats every 130 characters.
constexpr int64_t text_length = 130;


// Column n of a glyph row (n = 0 leftmost, bit 7).
bool lit(uint16_t row, int n) { return n >= 0 && n < 8 && ((row >> (7 - n)) & 1) != 0; }

struct Painter {
  Canvas& canvas;
  float P;

  // Every paint call clips here, so strokes may reach past any edge of the canvas.
  bool inside(int64_t x, int64_t y) const {
    return x >= 0 && y >= 0 && x < int64_t(canvas.width) && y < int64_t(canvas.height);
  }
  uint64_t at(int64_t x, int64_t y) const { return uint64_t(y) * canvas.width + uint64_t(x); }

  // Outline pixels overwrite the colour and add 0.3875 of it to the glow.
  void edge(int64_t x, int64_t y, Color c) {
    if (!inside(x, y)) return;
    canvas.color[at(x, y)] = c;
    Color& gl = canvas.glow[at(x, y)];
    gl.r += c.r * 0.3875f;
    gl.g += c.g * 0.3875f;
    gl.b += c.b * 0.3875f;
  }

  // The colour bands stand still on the screen and scroll two rows a beat.
  Color bodyColour(int64_t y, float pulse) const {
    // Floor before the modulo, plus the fix-up below, keeps k in [0, 40) for negative y + 2P.
    int64_t k = int64_t(std::floor(float(y) + 2.0f * P)) % 40;
    if (k < 0) k += 40;
    const Color body = raster_gradient[k];
    return pulse > 0.0f ? lerp(body, Color{1.0f, 1.0f, 1.0f}, pulse) : body;
  }

  void body(int64_t x, int64_t y, float pulse, bool trail) {
    if (!inside(x, y)) return;
    const Color b = bodyColour(y, pulse);
    canvas.color[at(x, y)] = b;
    Color& gl = canvas.glow[at(x, y)];
    gl.r += b.r * 0.25f;
    gl.g += b.g * 0.25f;
    gl.b += b.b * 0.25f;
    // Only the 2×2 glyph blocks pass trail; they leave faint glow at 2, 4 and 6 pixels to the
    // right, each 0.15 of the one before.
    if (!trail) return;
    constexpr float falloff[3] = {0.15f, 0.15f * 0.15f, 0.15f * 0.15f * 0.15f};
    for (int step = 0; step < 3; ++step) {
      const int64_t tx = x + 2 * (step + 1);
      if (!inside(tx, y)) continue;
      Color& t = canvas.glow[at(tx, y)];
      t.r += b.r * 0.25f * falloff[step];
      t.g += b.g * 0.25f * falloff[step];
      t.b += b.b * 0.25f * falloff[step];
    }
  }
};

}  // namespace

void drawStretchScroller(Canvas& canvas, float P, float g) {
  const GlyphSet& font = glyph_sets[glyph_set_c64];
  const float width = float(canvas.width);
  const int64_t W = canvas.width;
  const int64_t H = canvas.height;

  const float fp = frac(P);
  // Each beat's step eases out cubically: eased equals P on the beat and reaches the next whole
  // beat at its end. With P = 2.5, eased = 2.875 and scroll = (0.7 * 2.875 + 0.3 * 2.5) * 68.8 ≈
  // 190 pixels.
  const float eased = std::floor(P) + 1.0f - (1.0f - fp) * (1.0f - fp) * (1.0f - fp);
  const float scroll = (0.7f * eased + 0.3f * P) * 4.3f * 16.0f;
  const float x0 = width - scroll;

  // f3 = (P + 0.45) mod 3, so the sin^2.5 pulse lasts 0.9 beats and peaks on every P that is a
  // multiple of 3.
  const float f3 = (P + 0.45f) - 3.0f * std::floor((P + 0.45f) / 3.0f);
  const float pulse =
      f3 < 0.9f ? std::pow(std::sin(std::numbers::pi_v<float> * f3 / 0.9f), 2.5f) : 0.0f;

  // The bulge climbs the glyph rows five steps a beat.
  const int64_t j = int64_t(std::fmod(std::floor(5.0f * P), 23.0f));
  int64_t Hk[8];
  int64_t S = 0;
  for (int k = 0; k < 8; ++k) {
    int64_t idx = (j + k) % 23;
    // floor(5P) is negative for negative P, so fmod and then the modulo give negative indices;
    // this maps them back into [0, 23).
    if (idx < 0) idx += 23;
    Hk[k] = stretch_profile[idx];
    S += Hk[k];
  }
  const int64_t ybase = int64_t(std::round(0.5f * float(canvas.height) + 34.0f));
  int64_t Y[8];
  // Each glyph row is 2 pixels tall with Hk[k] stretch rows above it, so the block's total height
  // is S + 16, centred on ybase.
  Y[0] = ybase - (S + 16) / 2 + Hk[0];
  for (int k = 1; k < 8; ++k) Y[k] = Y[k - 1] + Hk[k] + 2;

  // The band starts under the first letter after the leading spaces.
  const int64_t x_band = std::max<int64_t>(0, int64_t(std::round(x0 + 336.0f)));
  if (x_band < W) {
    // The band covers the stretched text from one row above row 0 to three rows past row 6 and
    // runs to the right edge.
    const int64_t y_from = std::max<int64_t>(Y[0] - 1, 0);
    const int64_t y_to = std::min<int64_t>(Y[6] + 3, H);
    for (int64_t y = y_from; y < y_to; ++y) {
      std::fill(canvas.color + y * W + x_band, canvas.color + (y + 1) * W, band_grey);
    }
  }

  Painter paint{canvas, P};
  // Only characters whose 16-pixel cell can overlap [0, W) are visited; m never goes below 0, so
  // nothing is drawn before the text's start.
  const int64_t m_from = std::max<int64_t>(0, int64_t(std::floor((scroll - width - 16.0f) / 16.0f)));
  const int64_t m_to = int64_t(std::floor(scroll / 16.0f));
  for (int64_t m = m_from; m <= m_to; ++m) {
    const int64_t xm = int64_t(std::round(x0 + 16.0f * float(m)));
    if (xm < -16 || xm >= W) continue;
    const uint8_t ch = uint8_t(scroller_text[size_t(m % text_length)]);
    // Spaces and any byte outside 33–126 have no bitmap here and are skipped.
    if (ch < 33 || ch > 126) continue;
    const uint16_t* rows = font.bitmaps[ch - 32];
    for (int r = 0; r < 8; ++r) {
      if (rows[r] == 0) continue;
      for (int n = 0; n < 8; ++n) {
        if (!lit(rows[r], n)) continue;
        // The rainbow phase runs along the text by pixel column and drifts with g; the three
        // cosines are a third of a turn apart.
        const float phi = float(16 * m + 2 * n) * 0.045f - 1.2f * g;
        const Color c{0.55f + 0.45f * std::cos(phi), 0.55f + 0.45f * std::cos(phi + 2.094f),
                      0.55f + 0.45f * std::cos(phi + 4.188f)};
        // Lower glyph rows are dimmed, row 7 by 25%.
        const float dim = 1.0f - 0.25f * float(r) / 7.0f;
        Color base{c.r * dim, c.g * dim, c.b * dim};
        Color hi{0.9f * (c.r + 0.45f * (1.0f - c.r)) + 0.1f * 0.98f,
                 0.9f * (c.g + 0.45f * (1.0f - c.g)) + 0.1f * 0.96f,
                 0.9f * (c.b + 0.45f * (1.0f - c.b)) + 0.1f * 0.92f};
        if (pulse > 0.0f) {
          base = lerp(base, Color{1.0f, 1.0f, 1.0f}, pulse);
          hi = lerp(hi, Color{1.0f, 1.0f, 1.0f}, pulse);
        }
        const Color edge{base.r + 0.3f * (hi.r - base.r), base.g + 0.3f * (hi.g - base.g),
                         base.b + 0.3f * (hi.b - base.b)};

        // The runs of lit bits through this bit, vertical in its column and horizontal in its row,
        // decide which of its pixels are outline.
        int vTop = r, vBot = r, hL = n, hR = n;
        while (vTop > 0 && lit(rows[vTop - 1], n)) --vTop;
        while (vBot < 7 && lit(rows[vBot + 1], n)) ++vBot;
        while (hL > 0 && lit(rows[r], hL - 1)) --hL;
        while (hR < 7 && lit(rows[r], hR + 1)) ++hR;
        const int64_t vspan = Y[vBot] - Y[vTop] + 2;
        // A single-bit run spans 2 pixels, short of 3, so only its left or top pixel is marked as
        // outline.
        const int64_t hspan = 2 * (hR - hL) + 2;
        const int64_t px = xm + 2 * n;

        // Stretch rows are filled only where the bit above is lit, joining the two rows into one
        // stroke; a side is outlined where the stroke is open on that side in the row above.
        if (r > 0 && Hk[r] > 0 && lit(rows[r - 1], n)) {
          const uint16_t above = rows[r - 1];
          const bool left_edge = n == hL || n == 0 || !lit(above, n - 1);
          const bool right_edge = n == hR || n == 7 || !lit(above, n + 1);
          for (int64_t y = Y[r] - Hk[r]; y < Y[r]; ++y) {
            if (left_edge) paint.edge(px, y, edge); else paint.body(px, y, pulse, false);
            if (right_edge) paint.edge(px + 1, y, edge); else paint.body(px + 1, y, pulse, false);
          }
        }
        for (int k = 0; k < 2; ++k) {
          const int64_t y = Y[r] + k;
          for (int i = 0; i < 2; ++i) {
            const bool is_edge = (i == 0 && n == hL) || (i == 1 && n == hR && hspan >= 3) ||
                                 (k == 0 && r == vTop) || (k == 1 && r == vBot && vspan >= 3);
            if (is_edge) paint.edge(px + i, y, edge); else paint.body(px + i, y, pulse, true);
          }
        }
      }
    }
  }
}
