/*
 * Draws band cards: a darkened strip whose rows come from letterBandRows, with lit edges and a
 * moving light sweep, then the card's text scrolled right to left across it. For each letter,
 * fillCoverage builds a subsampled cell from font_6x5. The lit count of each pixel's eight
 * neighbours shapes both the glow and a dark rim around the strokes. Colours come from a matching
 * highlight word, else from the card, else from a plain tint that can follow the picture beneath.
 * letterBandStrength fades the whole effect in and out.
 */
#include "scenes/common/letter_band.h"

#include <algorithm>
#include <cmath>

#include "engine/font.h"
#include "engine/hash.h"
#include "engine/maths.h"

namespace {

constexpr int32_t cell_width = 12;
constexpr int32_t max_cell_height = 21;  // taller cells are not drawn
constexpr Color edge_tint{1.0f, 0.98f, 1.0f};
constexpr Color plain_letter{0.634f, 1.23f, 1.7f};

int32_t letterPitch(const LetterStyle& style) { return (style.compact & 1u) ? 14 : 12; }

// 0, 0.25, ... 1 per pixel of a cell; two rows and columns of zeros all round, so the eight
// neighbours of every shaded pixel can be read without bounds checks.
struct Coverage {
  float at[max_cell_height + 4][cell_width + 4];
};

bool glyphBit(uint64_t glyph, int32_t row, int32_t col) {
  // Sample rows past the font's height read as unlit. Bits are read from the high end, so column 0
  // is bit glyph_width - 1 of the word.
  if (row >= int32_t(font_6x5.glyph_height)) return false;
  const uint16_t word = font_6x5.glyph_rows.words[glyph * font_6x5.glyph_height + uint64_t(row)];
  return (word >> (font_6x5.glyph_width - 1 - uint32_t(col))) & 1u;
}

// Each glyph column is doubled; each cell row takes four row samples of the five glyph rows.
void fillCoverage(Coverage& cov, uint64_t glyph, int32_t e) {
  // The whole array is cleared on every call, which keeps the margins at zero for the neighbour
  // reads.
  for (auto& row : cov.at) std::fill(std::begin(row), std::end(row), 0.0f);
  constexpr float ks[4] = {0.125f, 0.375f, 0.625f, 0.875f};
  for (int32_t r = 0; r < e; ++r) {
    int32_t sample_rows[4];
    for (int32_t k = 0; k < 4; ++k)
      sample_rows[k] = int32_t(std::floor((float(r) + ks[k]) * 5.0f / float(e)));
    for (int32_t c = 0; c < cell_width; ++c) {
      int32_t lit = 0;
      for (int32_t k = 0; k < 4; ++k) lit += glyphBit(glyph, sample_rows[k], c / 2);
      cov.at[r + 2][c + 2] = float(lit) / 4.0f;
    }
  }
}


}  // namespace

// Occurrences are searched from 0 and again from each found position + 1, exact bytes.
const HighlightWord* letterHighlight(const LetterCard& card, size_t i) {
  for (const HighlightWord& h : card.highlights) {
    if (h.word.empty()) continue;
    for (size_t pos = card.text.find(h.word); pos != std::string_view::npos;
         pos = card.text.find(h.word, pos + 1)) {
      // Later occurrences only start further on, so the first one past i ends the search for this
      // word. A match needs pos <= i < pos + size.
      if (pos > i) break;
      if (i < pos + h.word.size()) return &h;
    }
  }
  return nullptr;
}

BandLetterGeometry bandLetterGeometry(const LetterStyle& style) {
  if ((style.kind & 7u) != 5) return {14, 14, 0};
  const int32_t g = (style.compact & 1u) ? 10 : 14;
  int32_t e = int32_t(std::round(float(g) * style.glyph_scale));
  // Any e below 4, zero or negative included, becomes 3. f centres the cell within g: g = 14 with
  // glyph_scale 0.8 gives e = 11 and f = (14 - 11) / 2 = 1.
  if (e < 4) e = 3;
  return {g, e, (g - e) / 2};
}

BandRows letterBandRows(int32_t canvas_height, int32_t area_height, const LetterStyle& style,
                        float track) {
  const BandLetterGeometry geo = bandLetterGeometry(style);
  const int32_t Ah = area_height != 0 ? area_height : canvas_height;
  // The panel line sits 26 rows above the bottom of the area, and the area is centred in the
  // canvas: H = 160 with an area of 68 gives 46 + 68 - 26 = 88.
  const int32_t centre = (canvas_height - Ah) / 2 + Ah - 26;
  const float P = track + float(centre);
  // Clamping keeps the int conversion defined for huge tracks; panel itself stays unclamped. With
  // track 0, f 0, e 14 and margin 3, top is 85 and bottom is 105.
  const float pinned = std::clamp(P, -1e6f, 1e6f);
  const int32_t top = int32_t(pinned) + geo.f - style.band_margin;
  return {P, top, top + geo.e + 2 * style.band_margin};
}

float letterBandStrength(const LetterCard& card, bool keep_in, bool keep_out, float local) {
  const float a_in = keep_in ? 1.0f : std::min(smoothstep(local), 1.0f);
  const float a_out = keep_out ? 1.0f : smoothstep(card.duration - local);
  return std::min(a_in, a_out);
}

void drawLetterBand(Canvas& canvas, const LetterCard& card, int32_t area_height,
                    const LetterStyle& style, bool keep_in, bool keep_out, float local,
                    float clock, float pulse, float track) {
  if (!(card.duration > 0.0f)) return;
  const int32_t W = int32_t(canvas.width), H = int32_t(canvas.height);
  const float Wf = float(W);
  const float p = local / card.duration;
  const float a = letterBandStrength(card, keep_in, keep_out, local);
  const BandLetterGeometry geo = bandLetterGeometry(style);
  const int32_t pitch = letterPitch(style);

  const size_t n = card.text.size();
  const float width = float(pitch) * float(n) - 2.0f;
  // The text's left edge moves linearly from 20 px past the right edge (p = 0) to 20 px beyond the
  // left once the whole text has passed (p = 1). W = 160 and ten letters at pitch 12 (width 118)
  // give start_x = 180 - 0.5 * 318 = 21 at p = 0.5.
  const float start_x = (Wf + 20.0f) + p * ((-20.0f - width) - (Wf + 20.0f));
  const BandRows rows = letterBandRows(H, area_height, style, track);
  const int32_t top = rows.top, bottom = rows.bottom;
  const int32_t y_lo = std::max(top, 0), y_hi = std::min(bottom, H);

  const float kc = 1.0f + a * (style.band_color_keep - 1.0f);
  const float kg = 1.0f + a * (style.band_glow_keep - 1.0f);
  if (style.band_on) {
    for (int32_t y = y_lo; y < y_hi; ++y) {
      Color* col = canvas.color + uint64_t(y) * canvas.width;
      Color* glw = canvas.glow + uint64_t(y) * canvas.width;
      for (int32_t x = 0; x < W; ++x) {
        col[x] = col[x] * kc;
        glw[x] = glw[x] * kg;
      }
    }
    if (style.edge_light > 0.0f) {
      const auto edge = [&](int32_t y, float share) {
        const float L = style.edge_light * a * share;
        const float G = style.edge_glow * a * share;
        Color* col = canvas.color + uint64_t(y) * canvas.width;
        Color* glw = canvas.glow + uint64_t(y) * canvas.width;
        const float m = 1.0f + 2.4f * L;
        for (int32_t x = 0; x < W; ++x) {
          col[x] = {col[x].r * m + 0.1f * L * edge_tint.r, col[x].g * m + 0.1f * L * edge_tint.g,
                    col[x].b * m + 0.1f * L * edge_tint.b};
          glw[x].r += G * edge_tint.r;
          glw[x].g += G * edge_tint.g;
          glw[x].b += G * edge_tint.b;
        }
      };
      if (top >= 0 && top < H) edge(top, 1.0f);
      if (bottom > 0 && bottom <= H) edge(bottom - 1, 0.6f);
    }
    if (style.sweep_period > 0.0f) {
      const float sw = style.sweep_width;
      // As the clock fraction runs from 0 to 1, the centre X slides from 2 * sweep_width beyond
      // the right edge to 2 * sweep_width before the left edge, so the sweep enters and leaves
      // unseen. x_lo and x_hi clip its reach of ±sweep_width to the canvas.
      const float X = (1.0f - frac(clock / style.sweep_period)) * (4.0f * sw + Wf) - 2.0f * sw;
      const int32_t x_lo = int32_t(std::max(std::floor(X - sw), 0.0f));
      const int32_t x_hi = int32_t(std::min(std::ceil(X + sw), Wf));
      for (int32_t y = y_lo; y < y_hi; ++y)
        for (int32_t x = x_lo; x < x_hi; ++x) {
          const float delta = std::fabs(float(x) - X) / sw;
          if (!(delta < 1.0f)) continue;
          const float k = (1.0f - delta) * (1.0f - delta) * 0.09f * a;
          Color& col = canvas.color[uint64_t(y) * canvas.width + uint64_t(x)];
          Color& glw = canvas.glow[uint64_t(y) * canvas.width + uint64_t(x)];
          col.r += k * edge_tint.r;
          col.g += k * edge_tint.g;
          col.b += k * edge_tint.b;
          glw.r += k * edge_tint.r;
          glw.g += k * edge_tint.g;
          glw.b += k * edge_tint.b;
        }
    }
  }

  const int32_t e = geo.e, f = geo.f;
  if (e > max_cell_height) return;
  Coverage cov;
  const float pulse_gain = 0.5f * pulse + 0.7f;
  for (size_t i = 0; i < n; ++i) {
    const float xi = start_x + float(pitch) * float(i);
    if (xi > Wf || xi < -12.0f) continue;
    const uint8_t ch = uint8_t(card.text[i]);
    if (ch == ' ') continue;
    const GlyphLookup g = glyphIndex(ch);
    if (!g.found) continue;
    const int32_t ix = int32_t(xi);
    const float line = style.wave_amp != 0.0f
                           ? std::sin(0.045f * xi + 2.3f * local) * style.wave_amp + rows.panel
                           : rows.panel;
    const int32_t yi = int32_t(std::clamp(line, -1e6f, 1e6f));

    Color base;
    float intensity;
    float follow;
    const HighlightWord* word = letterHighlight(card, i);
    // The order of priority is a highlight with its own colours, then the card's own colours, then
    // the plain tint. Only the plain tint may follow the picture's hue.
    if (word && word->own_colors) {
      base = {word->color_a.r + 0.7f * word->color_b.r, word->color_a.g + 0.7f * word->color_b.g,
              word->color_a.b + 0.7f * word->color_b.b};
      intensity = word->intensity;
      follow = 0.0f;
    } else if (card.own_colors) {
      base = {card.color_a.r + 0.7f * card.color_b.r, card.color_a.g + 0.7f * card.color_b.g,
              card.color_a.b + 0.7f * card.color_b.b};
      intensity = card.intensity;
      follow = 0.0f;
    } else {
      base = plain_letter;
      intensity = 1.0f;
      follow = style.hue_follow;
    }
    const float eta = word ? word->heart_glow : 0.0f;
    const float S = intensity * style.glow_gain * pulse_gain;

    fillCoverage(cov, g.index, e);
    // Region pixel (j, r): canvas (ix - 1 + j, yi + f - 1 + r); coverage at [r + 1][j + 1].
    for (int32_t r = 0; r < e + 2; ++r) {
      const int32_t y = yi + f - 1 + r;
      if (y < 0 || y >= H) continue;
      const bool in_band = style.band_on && y >= top && y < bottom && kc > 1e-6f;
      Color* col_row = canvas.color + uint64_t(y) * canvas.width;
      Color* glw_row = canvas.glow + uint64_t(y) * canvas.width;
      for (int32_t j = 0; j < cell_width + 2; ++j) {
        const int32_t x = ix - 1 + j;
        if (x < 0 || x >= W) continue;
        const float c0 = cov.at[r + 1][j + 1];
        const float m8 = cov.at[r][j] + cov.at[r][j + 1] + cov.at[r][j + 2] + cov.at[r + 1][j] +
                         cov.at[r + 1][j + 2] + cov.at[r + 2][j] + cov.at[r + 2][j + 1] +
                         cov.at[r + 2][j + 2];
        if (!(c0 > 0.002f) && !(m8 > 0.002f)) continue;
        Color& col = col_row[x];
        Color& glw = glw_row[x];
        // m8 is at most 8, so k runs from 0.5 for an isolated sample to 1 for a fully surrounded
        // one.
        const float k = m8 / 16.0f + 0.5f;

        Color tint = base;
        if (follow > 0.0f) {
          // Inside the band the picture was already scaled by kc, and dividing by it recovers the
          // colour to follow. The tint is renormalised so that its top channel is 1.7, and it
          // takes its full follow weight once that channel reaches 0.16.
          const Color b = in_band ? Color{col.r / kc, col.g / kc, col.b / kc} : col;
          const float M = std::max({b.r, b.g, b.b});
          if (M > 0.001f) {
            const float w = std::min(M / 0.16f, 1.0f) * follow;
            tint = {base.r + w * (b.r * 1.7f / M - base.r), base.g + w * (b.g * 1.7f / M - base.g),
                    base.b + w * (b.b * 1.7f / M - base.b)};
          }
        }
        const float dim = style.ink_dim - 1.0f;
        // A fully covered pixel is scaled by ink_dim, and an uncovered pixel next to ink by 1 +
        // 0.62 * (ink_dim - 1). ink_dim 0.26 gives 0.26 and about 0.54, which makes a dark rim
        // around the lit glyph. Partial coverage mixes both factors.
        const float d = (std::min(m8, 1.0f) * (1.0f - c0) * 0.62f * dim + 1.0f) * (dim * c0 + 1.0f);
        const float lit = S * k * c0;
        col = col * d;
        glw = {glw.r * d + lit * tint.r, glw.g * d + lit * tint.g, glw.b * d + lit * tint.b};

        if (eta > 0.0f) {
          const float h = std::min(0.2f * m8, 1.0f) * c0;
          const float hh = style.heart_tint * smoothstep(h);
          const float h7 = 0.7f * h;
          const float fill = c0 * eta * style.heart_tint_gain;
          col.r += fill * 1.0f;
          col.g += fill * (0.06f + 0.92f * hh);
          col.b += fill * (0.45f + 0.55f * hh);
          const float line_gain = c0 * k * style.heart_glow_gain * S * eta;
          glw.r += line_gain * (1.0f + h7);
          glw.g += line_gain * (0.06f + 0.62f * h7);
          glw.b += line_gain * (0.45f + 0.82f * h7);
        }
      }
    }
  }
}
