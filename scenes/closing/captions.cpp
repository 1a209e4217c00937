/*
 * Paints timed caption cards. The card's life fraction sets its alpha and its rise, and a box
 * behind the text is dimmed. The text is then painted in one of three ways: row by row from a
 * gradient, as plain text with one flared letter from the swap beat on, or plain. The cursor test
 * does not depend on the alpha and is also exported. Block writes set colour and add glow, so
 * later writes replace colour but stack light.
 */
#include "scenes/closing/captions.h"

#include <algorithm>
#include <cmath>

#include "engine/maths.h"

namespace {

inline Color stopColor(const GradientStop& s) { return {s.r, s.g, s.b}; }

Color segment(const GradientStop& lo, const GradientStop& hi, float v) {
  const float span = hi.position - lo.position;
  // A span under 1e-6, negative or NaN fails the test and gives the upper colour; otherwise v is
  // not clamped and extrapolates past either end.
  if (!(span >= 0.000001f)) return stopColor(hi);
  const Color a = stopColor(lo);
  return a + (stopColor(hi) - a) * ((v - lo.position) / span);
}

// Sets the colour and adds the glow over the clipped box [x0, x1) x [y0, y1).
void fillBox(Canvas& canvas, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Color colour, Color glow) {
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, canvas.width);
  y1 = std::min<int64_t>(y1, canvas.height);
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = x0; x < x1; ++x) {
      const uint64_t i = uint64_t(y) * canvas.width + uint64_t(x);
      canvas.color[i] = colour;
      canvas.glow[i] += glow;
    }
  }
}

// Fonts keep their row words in the low glyph_width bits.
inline bool glyphBit(const Font& font, uint64_t glyph, uint32_t row, uint32_t col) {
  // Column 0 reads bit glyph_width - 1, so columns run left to right from the highest used bit.
  return (font.glyph_rows.words[glyph * font.glyph_height + row] >> (font.glyph_width - 1 - col)) & 1u;
}

void drawPlain(Canvas& canvas, const Font& font, std::string_view text, int64_t x, int64_t y, int32_t S,
               Color colour, Color glow, float a) {
  if (text.empty() || x > INT32_MAX || x < INT32_MIN) return;
  drawStyledText(font, canvas, text, int32_t(x), int32_t(y), S, uint32_t(TextStyle::solid), colour, glow,
                 {a, a, a}, glow);
}

}  // namespace

Color gradientColor(Gradient stops, float v) {
  if (stops.empty()) return {};
  if (stops.size() == 1) return stopColor(stops[0]);
  // Values at or below the second stop use the first segment, extended below the first stop.
  // Otherwise the first stop at or above v closes the segment: with stops at 0, 0.5 and 1, v =
  // 0.75 picks k = 2 and blends halfway from the second stop to the third.
  if (v <= stops[1].position) return segment(stops[0], stops[1], v);
  for (size_t k = 2; k < stops.size(); ++k)
    if (stops[k].position >= v) return segment(stops[k - 1], stops[k], v);
  return stopColor(stops.back());
}

bool captionCursorShown(const CaptionCard& card, float b) {
  const float h = (b - card.start_beat) / card.duration;
  if (!(h >= 0.0f && h <= 1.0f)) return false;
  if (!card.has_cursor || !(card.cursor_from <= b && b < card.cursor_until)) return false;
  // u counts periods left until the cursor ends, with the period held at 0.05 or more; the cursor
  // shows while its fractional part is at least 1 - duty. With until 10, period 1 and duty 0.5, b
  // = 9.3 gives 0.7 and shows, while b = 9.7 gives 0.3 and hides.
  const float u = (card.cursor_until - b) / std::max(card.cursor_period, 0.05f);
  return u - std::floor(u) >= 1.0f - card.cursor_duty;
}

void drawCaptionCard(Canvas& canvas, const CaptionCard& card, float b) {
  const float h = (b - card.start_beat) / card.duration;
  if (!(h >= 0.0f && h <= 1.0f)) return;
  // Alpha rises over the first 0.13 of the life and falls over the last 0.34.
  const float a = smoothstep(h / 0.13f) * (1.0f - smoothstep((h - 0.66f) / 0.34f));
  const Font& font = *card.font;
  const int32_t S = int32_t(card.scale);
  const int64_t gw = font.glyph_width, gh = font.glyph_height, adv = int64_t(font.advance);
  const int64_t n = int64_t(card.text.size());
  // Width of n advances less the final spacing column: adv 8, five letters and S 2 give 78 pixels.
  const int64_t tw = n == 0 ? 0 : S * (adv * n - 1);
  const int64_t x0 = int64_t(int32_t(float(canvas.width) * card.x_anchor)) - tw / 2;
  const float top = card.y_anchor * float(canvas.height) - h * card.lift;
  const int64_t y0 = std::isfinite(top) ? int64_t(std::clamp(top, -1e6f, 1e6f)) : 0;
  const int64_t th = S * gh;

  // The cursor is drawn before the alpha test and at full colour, so it can show while the text is
  // faded out; it sits cursor_offset cells after the last letter.
  if (captionCursorShown(card, b)) {
    const int64_t cx = x0 + int64_t((card.cursor_offset + float(n)) * float(S) * float(adv));
    fillBox(canvas, cx, y0, cx + S * gw, y0 + th, card.cursor_color, card.cursor_color * card.cursor_glow);
  }
  if (!(a > 0.01f)) return;

  if (card.backdrop_keep < 0.999f) {
    // k reaches backdrop_keep at full alpha and 1 at none: keep 0.4 with a = 0.5 gives 0.7.
    const float k = 1.0f - (1.0f - card.backdrop_keep) * a;
    const int64_t bx0 = std::max<int64_t>(x0 - 1, 0), bx1 = std::min<int64_t>(x0 + tw + 1, canvas.width);
    const int64_t by0 = std::max<int64_t>(y0 - 1, 0), by1 = std::min<int64_t>(y0 + th + 1, canvas.height);
    for (int64_t y = by0; y < by1; ++y) {
      for (int64_t x = bx0; x < bx1; ++x) {
        const uint64_t i = uint64_t(y) * canvas.width + uint64_t(x);
        canvas.color[i] = canvas.color[i] * k;
        canvas.glow[i] = canvas.glow[i] * k;
      }
    }
  }

  if (card.gradient_on && card.alt_text.empty()) {
    const float span = card.shift_end - card.shift_start;
    const float o = span == 0.0f ? card.shift_from
                                 : card.shift_from + smoothstep(std::clamp((b - card.shift_start) / span, 0.0f, 1.0f)) *
                                                         (card.shift_to - card.shift_from);
    const float H = float(canvas.height);
    const float scale_span = std::max((card.gradient_bottom - card.gradient_top) * H, 1.0f);
    for (int64_t i = 0; i < gh; ++i) {
      const int64_t y = y0 + S * i;
      // v maps the middle of this scaled row into the gradient band, centres it on 0.5, stretches
      // it by gradient_scale about that centre, then moves it by the offset.
      const float v = ((float(y) + float(S) / 2.0f - card.gradient_top * H) / scale_span - 0.5f) * card.gradient_scale +
                      0.5f + o;
      const Color e = gradientColor(card.gradient, v);
      const Color colour = e * a, glow = e * card.gradient_glow * a;
      for (int64_t p = 0; p < n; ++p) {
        const GlyphLookup g = font.glyph_index(uint8_t(card.text[size_t(p)]));
        if (!g.found) continue;
        for (int64_t c = 0; c < gw; ++c) {
          if (!glyphBit(font, g.index, uint32_t(i), uint32_t(c))) continue;
          const int64_t x = x0 + S * (p * adv + c);
          fillBox(canvas, x, y, x + S, y + S, colour, glow);
        }
      }
    }
  } else if (!card.alt_text.empty() && b >= card.swap_beat) {
    const float k = (1.0f + 2.2f * std::exp(-5.0f * (b - card.swap_beat))) * a;
    const std::string_view alt = card.alt_text;
    // swap_index is clamped to the alt text, so an index at or past its end draws the whole alt
    // text plainly with no flared letter.
    const size_t si = size_t(std::min<uint64_t>(card.swap_index, alt.size()));
    const Color colour = card.color * a, glow = card.glow_color * a;
    drawPlain(canvas, font, alt.substr(0, si), x0, y0, S, colour, glow, a);
    if (si < alt.size()) {
      const int64_t x = x0 + int64_t(si) * S * adv;
      drawStyledText(font, canvas, alt.substr(si, 1), int32_t(x), int32_t(y0), S, uint32_t(TextStyle::solid),
                     {0.98f * a, 0.98f * a, 0.98f * a}, {0.26f * k, 0.26f * k, 0.3f * k}, {a, a, a}, glow);
      drawPlain(canvas, font, alt.substr(si + 1), x0 + int64_t(si + 1) * S * adv, y0, S, colour, glow, a);
    }
  } else {
    // Also reached while alt text exists but the swap beat has not come, even with the gradient
    // on, so the original text shows until then.
    drawPlain(canvas, font, card.text, x0, y0, S, card.color * a, card.glow_color * a, a);
  }
}
