/*
 * Renders the asm reveal from song time t. A starfield is always drawn, and everything else
 * appears by beat. First come two title cards that fade in and out under a light tracing a figure
 * of eight. Next is a 19-beat interlude in which scrolling bit rows, a sweeping band and a stream
 * of 6502 code crossing the middle lane share one fade. Last comes the listing, with still bit
 * rows fading in behind it after 23 beats. renderAsmReveal picks the phase and hands each helper
 * its own clock starting at zero, and no helper keeps state between frames.
 */
#include <algorithm>
#include <cmath>
#include <string_view>

#include "assets/asm_reveal_tables.h"
#include "engine/canvas.h"
#include "engine/font.h"
#include "engine/hash.h"
#include "engine/maths.h"
#include "scenes/common/starfield.h"
#include "scenes/middle/asm_listing.h"
#include "scenes/middle/bit_rows.h"
#include "scenes/middle/reveal_glyph.h"
#include "scenes/scenes.h"

namespace {

// Song seconds at which the scene clock l reaches zero; the starfield is drawn even before it,
// everything else only from here on.
constexpr float scene_start = 168.85715f;
constexpr Color pool_color{0.3f, 0.55f, 1.0f};

// Characters advance 7 pixels; the row is centred.
void drawCardRow(Canvas& canvas, std::string_view text, std::string_view accent, int32_t y, float alpha,
                 float light_x, float light_y) {
  // Cells in the row: the text, then one blank cell and the accent when there is one. Example:
  // "HELLO" with accent "AB" gives m = 8, so on a 320-pixel canvas x = (321 - 56) / 2 = 132 and
  // the accent starts at 132 + 42 = 174.
  const int32_t m = int32_t(text.size()) + (accent.empty() ? 0 : 1 + int32_t(accent.size()));
  const int32_t x = (int32_t(canvas.width) + 1 - 7 * m) / 2;
  for (size_t i = 0; i < text.size(); ++i)
    drawRevealGlyph(canvas, uint8_t(text[i]), x + 7 * int32_t(i), y, card_text, card_text_glow, alpha,
                    light_x, light_y);
  const int32_t ax = x + 7 * (int32_t(text.size()) + 1);
  for (size_t i = 0; i < accent.size(); ++i)
    drawRevealGlyph(canvas, uint8_t(accent[i]), ax + 7 * int32_t(i), y, card_accent, card_accent_glow, alpha,
                    light_x, light_y);
}

void drawLightPool(Canvas& canvas, float light_x, float light_y, float alpha) {
  // A 208-pixel box around the light; beyond it the pool is too faint to matter.
  const int64_t x0 = std::max<int64_t>(int64_t(light_x - 104.0f), 0);
  const int64_t x1 = std::min<int64_t>(int64_t(light_x + 104.0f) + 1, canvas.width);
  const int64_t y0 = std::max<int64_t>(int64_t(light_y - 104.0f), 0);
  const int64_t y1 = std::min<int64_t>(int64_t(light_y + 104.0f) + 1, canvas.height);
  for (int64_t y = y0; y < y1; ++y) {
    const float ry = float(y) + 0.5f - light_y;
    for (int64_t x = x0; x < x1; ++x) {
      const float rx = float(x) + 0.5f - light_x;
      const float e = std::exp(-(rx * rx + ry * ry) / 3200.0f);
      // The falloff is r² / 3200, and at 104 pixels straight out e is still about 0.034, so this
      // test only trims the box's corners. The negated form also skips NaN.
      if (!(e > 0.01f)) continue;
      Color& c = canvas.at(uint32_t(x), uint32_t(y));
      Color& g = canvas.glowAt(uint32_t(x), uint32_t(y));
      c = c + pool_color * (0.28f * alpha * e);
      g = g + pool_color * (0.01f * alpha * e);
    }
  }
}

void drawTitleCard(Canvas& canvas, const TitleCard& card, float u) {
  const float d = card.length;
  // Rises from 0 at u = 0 to 1 at u = 1.2, and falls from 1 at u = d - 1.2 to 0 at u = d.
  const float alpha = smoothstep(u / 1.2f) * smoothstep((u - d) / -1.2f);
  const int32_t width = int32_t(canvas.width);
  const int32_t height = int32_t(canvas.height);
  const bool two_rows = !card.second_line.empty();
  const int32_t h = two_rows ? 48 : 20;
  const int32_t top = (height - h) / 2;

  // The light traces a figure of eight once per card.
  const float theta = two_pi * u / d;
  const int32_t l1 = int32_t(card.second_line.size());
  const int32_t l2 = int32_t(card.accent.size());
  const int32_t w2 = l1 + (card.accent.empty() ? 0 : l2 + 1);
  // The horizontal swing is half the second row's pixel width (7 per cell less the trailing gap),
  // at least 83, plus 12: 10 cells give max(69, 83) / 2 + 12 = 53.5 pixels. sin(θ) against sin(2θ)
  // draws the eight.
  const float light_x = float(width) / 2.0f + std::sin(theta) * (float(std::max(7 * w2 - 1, 83)) / 2.0f + 12.0f);
  const float light_y = float(height) / 2.0f + std::sin(2.0f * theta) * (float(h) / 2.0f + 8.0f);

  // The pool is laid down before the glyphs, using the same light position they are lit from.
  drawLightPool(canvas, light_x, light_y, alpha);
  if (two_rows) {
    drawCardRow(canvas, card.first_line, {}, top, alpha, light_x, light_y);
    drawCardRow(canvas, card.second_line, card.accent, top + 28, alpha, light_x, light_y);
  } else {
    drawCardRow(canvas, card.first_line, card.accent, top, alpha, light_x, light_y);
  }
}

void drawSweepBand(Canvas& canvas, float beats, float fade) {
  const int32_t height = int32_t(canvas.height);
  const BitRowSweep sweep = bitRowSweep(beats, height);
  if (!sweep.running) return;
  // a is 1 while the band's centre is inside the lane and 0 from 7 pixels outside it, so the band
  // drops to 15% while crossing the code stream.
  const float a = smoothstep(1.0f - bitRowLaneDistance(sweep.y, height) / 7.0f);
  const Color tint = bitRowTint(bitRowRampPosition(sweep.y, height, beats));
  const float intensity = fade * sweep.brightness * 0.15f * (1.0f - 0.85f * a);
  const int32_t r0 = int32_t(std::round(sweep.y));
  for (int32_t k = -2; k <= 2; ++k) {
    // Five rows centred on the band, weighted exp(-0.55 k²): 1, about 0.58 and about 0.11 of the
    // intensity. Rows under 0.003 or off the canvas are skipped.
    const float w = intensity * std::exp(-0.55f * float(k * k));
    const int32_t row = r0 + k;
    if (!(w > 0.003f) || row < 0 || row >= height) continue;
    for (uint32_t x = 0; x < canvas.width; ++x) {
      canvas.at(x, uint32_t(row)) = canvas.at(x, uint32_t(row)) + tint * w;
      canvas.glowAt(x, uint32_t(row)) = canvas.glowAt(x, uint32_t(row)) + tint * (0.8f * w);
    }
  }
}

// 6502 code crossing the lane, random symbols until it passes the decode line.
void drawInstructionStream(Canvas& canvas, float seconds, float u) {
  const float width = float(canvas.width);
  const int32_t y0 = (int32_t(canvas.height) - 16) / 2;
  // The stream's left end slides linearly from 16 pixels past the right edge at u = 0 to -1390 at
  // u = 19, that is (width + 1406) / 19 pixels a beat.
  const float x0 = (width + 16.0f) + (-1390.0f - (width + 16.0f)) * u / 19.0f;
  const float xd = 0.66f * width;
  const uint32_t tick = uint32_t(int32_t(13.0f * seconds));  // the symbols change 13 times a second
  for (size_t i = 0; i < stream_text.size(); ++i) {
    // x0 stays within [-1390, width + 16] over the interlude, so the truncation cannot overflow.
    const int32_t x = int32_t(x0 + 16.0f * float(i));
    if (float(x) > width || x < -16 || stream_text[i] == ' ') continue;
    if (float(x) > xd) {
      // Hashing tick with the character's index gives each character its own symbol, held for one
      // tick. h & 15 picks entry 0 to 15 of scramble_glyphs, and a second hash of h sets its
      // brightness.
      const uint32_t h = lowbias32(tick * 0x9E3779B1u + uint32_t(i) * 0x85EBCA77u);
      const float g = (0.45f + 0.35f * unitHash(h ^ 0x9E37u)) * 0.85f;
      drawFatGlyph(canvas, uint8_t(scramble_glyphs[h & 15u]), x, y0, 2, {0.45f * g, g, 0.55f * g},
                   {0.01f, 0.05f, 0.02f});
    } else {
      // Past the line, p climbs from 0 to 1 while the character moves (width + 1406) / 38 pixels,
      // half a beat's travel. e falls from 1 to 0 over that time, so a decoded glyph flashes at
      // (0.94, 1.49, 0.95) with 3.5 times the glow, then settles to (0.45, 1, 0.55).
      const float p = std::clamp(2.0f * (xd - float(x)) / ((width + 1406.0f) / 19.0f), 0.0f, 1.0f);
      const float e = 1.0f - smoothstep(p);
      drawFatGlyph(canvas, uint8_t(stream_text[i]), x, y0, 2, {0.45f + 0.49f * e, 1.0f + 0.49f * e, 0.55f + 0.4f * e},
                   Color{0.04f, 0.2f, 0.08f} * (1.0f + 2.5f * e));
    }
  }
}

void drawInterlude(Canvas& canvas, float seconds, float beats, float u) {
  // Fades in over the first 3 beats and out over the last 3 of 19. The rows are drawn first, the
  // band over them, and the code on top.
  const float fade = smoothstep(u / 3.0f) * smoothstep((u - 19.0f) / -3.0f);
  drawBitRows(canvas, seconds, beats, fade, BitRowMode::scrolling);
  drawSweepBand(canvas, beats, fade);
  drawInstructionStream(canvas, seconds, u);
}

}  // namespace

void renderAsmReveal(Canvas& canvas, float t) {
  setCanvasLook(canvas, 0.8f, 1.0f, 0.22f);
  const float l = t - scene_start;
  drawStarfield(canvas, l);
  if (!(l >= 0.0f) || !std::isfinite(l)) return;
  // Two beat clocks: b gates the phases and cards, B drives the bit rows and their pulse.
  const float b = l * 140.0f / 60.0f;
  const float big_b = l / 0.42857143f;
  // Card 0 runs beats 0 to 9, card 1 beats 9 to 19, the interlude 19 to 38 and the listing from
  // 38, each phase with a clock starting at zero.
  if (b < 9.0f) {
    drawTitleCard(canvas, title_cards[0], b);
  } else if (b < 19.0f) {
    drawTitleCard(canvas, title_cards[1], b - 9.0f);
  } else if (b < 38.0f) {
    drawInterlude(canvas, l, big_b, b - 19.0f);
  } else {
    const float v = b - 38.0f;
    // From listing beat 23 the still rows fade in over 12.8 beats, drawn first so the listing lies
    // over them.
    if (v >= 23.0f) drawBitRows(canvas, l, big_b, smoothstep((v - 23.0f) / 12.8f), BitRowMode::still);
    drawAsmListing(canvas, v);
  }
}
