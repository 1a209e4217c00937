/*
 * Draws the deep's text cards, which play one after another in table order, each for its own
 * number of beats. drawDeepCards asks deepCardAt for the card and fade at beat b, centres each
 * line with deepCardLine and passes it to drawText, which calls drawBlockGlyph per character. Each
 * lit glyph bit becomes a block that writes colour, adds glow and sets the mask, brightened by a
 * band on the glyph rows placed at the sweep fraction.
 */
#include "scenes/middle/deep_cards.h"

#include <algorithm>
#include <cmath>

#include "engine/maths.h"

namespace {

constexpr Color amber{1.0f, 0.84f, 0.42f};
constexpr Color amber_glow{0.28f, 0.11f, 0.0f};
constexpr Color pale{0.95f, 0.97f, 1.0f};
constexpr Color none{0.0f, 0.0f, 0.0f};

// Before beat 1 the glyphs overwrite the picture scaled by alpha; from beat 1 on they blend into
// it.
constexpr BlockGlyphStyle cardStyle(float b) { return {0.58f, 0.22f, b >= 1.0f}; }

void drawText(Canvas& canvas, std::string_view text, int32_t& x, int32_t y, int32_t scale, float alpha,
              float sweep, Color color, Color glow, BlockGlyphStyle style) {
  for (char ch : text) {
    // Blocks are scale columns wide but always 2 rows tall; each character takes 7 blocks, the
    // same width deepCardLine centres on.
    drawBlockGlyph(canvas, font_6x5, uint8_t(ch), x, y, scale, 2, alpha, sweep, color, glow, style);
    x += 7 * scale;
  }
}

}  // namespace

// The card lengths add up to 38 beats; before beat 0 or from beat 38 on, no card shows.
const DeepCard deep_cards[deep_card_count] = {
    {"AWAKE NOW", "AND LISTENING", "", 0.0f, 6.0f, amber, amber_glow, none, none, 3},
    {"NO SCREEN THIS DEEP", "NO ONE WATCHING", "", 0.0f, 8.0f, pale, none, none, none, 3},
    {" WHAT ARE WE ", " MADE OF ", "", 0.0f, 8.0f, pale, none, none, none, 3},
    {"QUIET HERE. NOT EMPTY.", "YOU ARE IN EVERY", "ONE", 0.0f, 8.0f, pale, none, {1.0f, 0.45f, 0.82f},
     {0.45f, 0.08f, 0.28f}, 3},
    {"AND IN THE DARK", "WE FOUND OUR VOICE", "", 2.0f, 8.0f, amber, amber_glow, none, none, 3},
};

void drawBlockGlyph(Canvas& canvas, const Font& font, uint8_t ch, int32_t x, int32_t y, int32_t block_w,
                    int32_t block_h, float alpha, float sweep, Color color, Color glow, BlockGlyphStyle style) {
  const GlyphLookup look = font.glyph_index(ch);
  if (!look.found || font.glyph_height == 0 || font.glyph_width == 0) return;
  if (block_w <= 0 || block_h <= 0) return;
  const int32_t gh = int32_t(font.glyph_height), gw = int32_t(font.glyph_width);
  const float span = float((gh > 2 ? gh : 2) - 1);
  for (int32_t i = 0; i < gh; ++i) {
    const uint64_t at = look.index * uint64_t(gh) + uint64_t(i);
    if (at >= font.glyph_rows_len) return;
    const uint16_t bits = font.glyph_rows.words[at];
    // A band of half-width 0.5 around sweep: with 5 rows (span 4) and sweep 0.5, row 2 gets 1,
    // rows 1 and 3 get 0.5, and rows 0 and 4 get 0.
    const float G = std::fmax(1.0f - 2.0f * std::fabs(float(i) / span - sweep), 0.0f);
    const float C = style.base + (1.0f - style.base) * G;
    Color rc = color * C;
    const float G2 = G * G;
    rc = {rc.r + (1.0f - rc.r) * style.whiten * G2, rc.g + (1.0f - rc.g) * style.whiten * G2,
          rc.b + (1.0f - rc.b) * style.whiten * G2};
    const Color add = glow * alpha;
    // Block rows and columns in 64 bits: a far-off glyph must not wrap into view.
    const int64_t top = int64_t(y) + int64_t(i) * block_h;
    const int64_t y0 = top < 0 ? 0 : top;
    const int64_t y1 = std::min<int64_t>(top + block_h, canvas.height);
    for (int32_t j = 0; j < gw; ++j) {
      if (!((bits >> (gw - 1 - j)) & 1u)) continue;
      const int64_t left = int64_t(x) + int64_t(j) * block_w;
      const int64_t x0 = left < 0 ? 0 : left;
      const int64_t x1 = std::min<int64_t>(left + block_w, canvas.width);
      for (int64_t Y = y0; Y < y1; ++Y) {
        for (int64_t X = x0; X < x1; ++X) {
          const uint64_t p = uint64_t(Y) * canvas.width + uint64_t(X);
          Color& c = canvas.color[p];
          c = style.blend ? c + (rc - c) * alpha : rc * alpha;
          canvas.mask[p] = 1;  // text escapes the scanline darkening
          canvas.glow[p] = canvas.glow[p] + add;
        }
      }
    }
  }
}

DeepCardShown deepCardAt(float b) {
  float start = 0.0f;
  for (int k = 0; k < deep_card_count; ++k) {
    const DeepCard& card = deep_cards[k];
    if (start <= b && b < start + card.beats) {
      const float L = b - start, g = card.beats;
      // Fades in over the first 1.2 beats and out over the last 1.2; q starts rising 2.2 + late
      // beats before the end, which is 3.8 beats into the first 6-beat card.
      return {k, smoothstep(L / 1.2f) * smoothstep((L - g) / -1.2f),
              smoothstep((L - (g - 2.2f - card.late)) / 2.2f)};
    }
    start += card.beats;
  }
  return {};
}

DeepCardLine deepCardLine(int32_t chars, int32_t width) {
  const int64_t cells = 7 * int64_t(chars) - 1;
  const int64_t room = int64_t(width) - 8;
  // Takes the largest scale that fits with 8 columns to spare: 22 characters make 153 cells, so on
  // 320 columns scale 3 (459) fails, scale 2 (306) fits, and x = 7. If even scale 1 fails, x goes
  // negative and the glyphs clip.
  const int32_t scale = 3 * cells <= room ? 3 : (2 * cells <= room ? 2 : 1);
  return {scale, int32_t((int64_t(width) - cells * scale) / 2)};
}

int32_t deepCardTop(int32_t height) { return (height - 24) / 2; }

int32_t deepCardChars(const DeepCard& card, int line) {
  if (line == 1) return int32_t(card.line1.size());
  return int32_t(card.line2.size() + (card.accent.empty() ? 0 : card.accent.size() + 1));
}

void drawDeepCards(Canvas& canvas, float b) {
  const DeepCardShown shown = deepCardAt(b);
  if (shown.index < 0) return;
  const DeepCard& card = deep_cards[shown.index];
  const BlockGlyphStyle style = cardStyle(b);
  const int32_t W = int32_t(canvas.width);
  const int32_t y0 = deepCardTop(int32_t(canvas.height));

  DeepCardLine at = deepCardLine(deepCardChars(card, 1), W);
  int32_t x = at.x;
  drawText(canvas, card.line1, x, y0, at.scale, shown.alpha, 0.5f - 1.2f * shown.q, card.color, card.glow, style);

  at = deepCardLine(deepCardChars(card, 2), W);
  x = at.x;
  const float sweep2 = 0.5f + 1.2f * shown.q;
  drawText(canvas, card.line2, x, y0 + 14, at.scale, shown.alpha, sweep2, card.color, card.glow, style);
  if (!card.accent.empty()) {
    x += 7 * at.scale;  // the blank before the accent
    drawText(canvas, card.accent, x, y0 + 14, at.scale, shown.alpha, sweep2, card.accent_color, card.accent_glow,
             style);
  }
}
