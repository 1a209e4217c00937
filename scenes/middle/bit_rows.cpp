/*
 * Draws rows of 0 and 1 digits, 9 pixels apart, each row sliding left at its own speed. Each bit
 * is fixed to its index, so digits travel instead of flickering. The sweep, lane and tint helpers
 * are also called by the asm reveal's band, so the band and the rows agree on where the sweep is
 * and how the lane dims them. On each whole beat one digit of a row from 2 to 7 swells toward a
 * pale highlight.
 */
#include "scenes/middle/bit_rows.h"

#include <algorithm>
#include <cmath>

#include "assets/asm_reveal_tables.h"
#include "engine/font.h"
#include "engine/hash.h"
#include "engine/maths.h"
#include "scenes/middle/color_ramp.h"

namespace {

constexpr Color highlight_color{0.8425f, 0.958f, 1.0f};
// Indices are kept below this so they stay exact in a float and fit 32 bits.
constexpr float index_wrap = 1e7f;

// fmod made non-negative.
float wrapPositive(float x, float m) {
  // fmod keeps the sign of x, so fmod(-1, 6) is -1 and comes back as 5.
  const float r = std::fmod(x, m);
  return r < 0.0f ? r + m : r;
}


// The digit that glows on the pulse: which row and which digit of it.
struct Highlight {
  int32_t row = -1;
  uint32_t index = 0;  // compared with c0 + i
  float pulse = 0;
};

struct Row {
  float sigma, speed, grey;
  uint32_t c0;    // index of the first digit
  float offset;   // pixels, in (-6, 0]
};

Row bitRow(int32_t j, float seconds, float fade) {
  float sigma = unitHash(uint32_t(j) * 0x9E3779B1u + 11u);
  if (j >= 8) sigma = 0.02f + 0.08f * sigma;  // rows 0 to 7 are the fast ones
  // Pixels a second. sigma also sets the row's grey and how strongly the sweep lights it.
  const float speed = 150.0f * sigma + 38.0f;
  const float shift = seconds * speed;
  const float cell = std::floor(shift / 6.0f);
  Row r;
  r.sigma = sigma;
  r.speed = speed;
  r.grey = (0.22f * sigma + 0.06f) * fade;
  r.c0 = uint32_t(int32_t(wrapPositive(cell, index_wrap)));
  // Example: speed 50 at 2 seconds gives shift 100, cell 16 and offset -4, so digit i sits at 6i -
  // 4 and shows bit 16 + i.
  r.offset = 6.0f * cell - shift;
  return r;
}

// Draws one row of digits with its top at y; colourOf(bit index, is highlighted) gives the
// colour and glow of each digit.
template <class Paint>
void drawRow(Canvas& canvas, int32_t j, int32_t y, const Row& row, uint32_t columns, Paint paint) {
  for (uint32_t i = 0; i < columns; ++i) {
    const int32_t x = int32_t(6.0f * float(i) + row.offset);
    // Columns run left to right, so the first digit past the right edge ends the row.
    if (x >= int64_t(canvas.width)) break;
    const uint32_t index = row.c0 + i;
    const bool one = lowbias32(uint32_t(j) * 40503u + index) & 1u;
    Color colour, glow;
    paint(index, colour, glow);
    drawSmallGlyph(canvas, one ? '1' : '0', x, y, 1, colour, glow);
  }
}

}  // namespace

BitRowSweep bitRowSweep(float beats, int32_t height) {
  // Beats mod 2, stretched so the sweep fills the first 1.15 beats of each pair, its centre eased
  // from 12 above the top to 12 below the bottom. Beat 4.575 gives m = 0.5 and brightness 0.35 +
  // 0.65 = 1.
  const float m = (beats - 2.0f * std::floor(beats / 2.0f)) / 1.15f;
  if (!(m < 1.0f)) return {};
  return {true, -12.0f + float(height + 24) * smoothstep(m), 0.35f + 0.65f * std::sin(pi * m)};
}

int32_t bitRowLaneTop(int32_t height) { return (height - 16) / 2; }

float bitRowLaneDistance(float y, int32_t height) {
  const int32_t top = bitRowLaneTop(height);
  // The lane is the 16-pixel stream strip widened by 2 on each side. With height 200, top is 92,
  // the lane spans 90 to 110, and y = 80 lies 10 outside.
  const float lo = float(top - 2);
  const float hi = float(top + 18);
  return y < lo ? lo - y : (y > hi ? y - hi : 0.0f);
}

float bitRowRampPosition(float y, int32_t height, float beats) {
  // Subtracting 0.055 a beat carries each colour down the screen, one whole ramp every 1 / 0.055 ≈
  // 18.2 beats. The max keeps height 0 from dividing by zero.
  return wrapPositive(y / float(std::max(height, 1)) - 0.055f * beats, 1.0f);
}

Color bitRowTint(float q) {
  const Color c = rampColor(bit_row_ramp, q);
  const float top = std::max({c.r, c.g, c.b});
  // The brightest channel is scaled to 1 so the row's own grey sets brightness. Near-black colours
  // are returned unscaled rather than blown up.
  return top > 0.001f ? c * (1.0f / top) : c;
}

void drawBitRows(Canvas& canvas, float seconds, float beats, float fade, BitRowMode mode) {
  const int32_t height = int32_t(canvas.height);
  const int32_t width = int32_t(canvas.width);
  // Rows sit at y = 9j + 1, and columns are 6 pixels apart with two spare to cover the sub-cell
  // offset. Height 200 gives 23 rows; width 320 gives 55 columns.
  const int32_t n = (height - 2) / 9 + 1;
  const int32_t c = width / 6 + 2;
  if (n <= 0 || width == 0 || height == 0) return;
  const uint32_t columns = uint32_t(c);

  // The beat pulse: one digit of one row swells on every whole beat.
  const float k_raw = std::floor(beats + 0.5f);
  // The phase runs 0 to 1 from half a beat before k_raw to half a beat after, so the sine peaks at
  // 0.4 × fade on the whole beat. In scrolling mode, beats from 36 on get no pulse.
  float pulse = 0.4f * fade * std::sin(pi * (beats + 0.5f - k_raw));
  if (mode == BitRowMode::scrolling && k_raw - 0.5f >= 35.0f) pulse = 0.0f;
  const float k = wrapPositive(k_raw, index_wrap);
  const uint32_t h1 = lowbias32(uint32_t(int32_t(k)) * 0x9E3779B9u + 77u);
  const uint32_t h2 = lowbias32(h1 ^ 0x5BD1E995u);
  const int32_t pulse_row = int32_t(h1 % 6u) + 2;
  // Seconds at which this pulse's window opened, half a beat before beat k, never below 0.
  const float t0 = std::max((k - 0.5f) * 0.42857143f, 0.0f);

  const BitRowSweep sweep = mode == BitRowMode::scrolling ? bitRowSweep(beats, height) : BitRowSweep{};
  const float scroll = wrapPositive(18.0f * beats, float(9 * n));

  for (int32_t j = 0; j < n; ++j) {
    const Row row = bitRow(j, seconds, fade);
    Highlight hl;
    if (j == pulse_row && pulse > 0.0f) {
      // Kept unsigned as the pattern was first made: on very narrow canvases the wrap only moves
      // the lit digit off screen.
      const uint32_t reach = uint32_t(int32_t(std::ceil(row.speed * 0.42857143f / 6.0f))) + 2u;
      const uint32_t nn = std::min(reach, columns - 4u);
      const uint32_t c_star = uint32_t(int32_t(wrapPositive(std::floor(t0 * row.speed / 6.0f), index_wrap)));
      uint32_t d = columns - nn - 3u;
      // Keeps h2 % d from dividing by zero.
      if (d == 0) d = 1;
      hl = {j, nn + c_star + h2 % d, pulse};
    }

    if (mode == BitRowMode::still) {
      const int32_t y = 9 * j + 1;
      if (y >= height) continue;
      const Color grey{row.grey, row.grey, row.grey};
      drawRow(canvas, j, y, row, columns, [&](uint32_t index, Color& colour, Color& glow) {
        if (hl.row == j && index == hl.index) {
          colour = lerp(grey, highlight_color, hl.pulse);
          glow = highlight_color * (0.5f * hl.pulse);
        } else {
          colour = grey;
          glow = {};
        }
      });
      continue;
    }

    // Rows rise 18 pixels a beat, wrapping over the 9n-pixel cycle. Each row is also tried one
    // cycle higher, and that copy is drawn only while y > -7, still peeking in at the top.
    const int32_t top = int32_t(std::floor(wrapPositive(float(9 * j + 1) - scroll, float(9 * n))));
    for (const int32_t y : {top, top - 9 * n}) {
      if (y == top ? y >= height : y <= -7) continue;
      const float yf = float(y);
      // Rows inside the lane drop to 15% brightness and ease back within 7 pixels outside it,
      // leaving a dark strip under the code stream.
      const float dim = 1.0f - 0.85f * smoothstep(1.0f - bitRowLaneDistance(yf, height) / 7.0f);
      const float g = row.grey * dim;
      const Color tint = bitRowTint(bitRowRampPosition(yf, height, beats));
      Color base = tint * (1.7f * g);
      Color row_glow{};
      if (sweep.running) {
        // y + 3 is the digit's middle. The band lights rows along a Gaussian 11 pixels wide, and
        // the blend is capped at 0.92 so each row keeps some of its own tint; faster rows (larger
        // sigma) light more strongly.
        const float a = (yf + 3.0f - sweep.y) / 11.0f;
        const float sw = std::exp(-(a * a)) * 0.85f * sweep.brightness * dim * fade;
        if (sw > 0.002f) {
          const float strength = (0.45f * row.sigma + 0.55f) * 0.32f * fade;
          base = lerp(base, tint * strength, std::min(sw, 0.92f));
          row_glow = tint * (0.35f * sw * strength);
        }
      }
      const Color grey{g, g, g};
      drawRow(canvas, j, y, row, columns, [&](uint32_t index, Color& colour, Color& glow) {
        // The highlight blends from the untinted grey, not from the tinted base.
        if (hl.row == j && index == hl.index) {
          colour = lerp(grey, highlight_color, hl.pulse);
          glow = highlight_color * (0.5f * hl.pulse);
        } else {
          colour = base;
          glow = row_glow;
        }
      });
    }
  }
}
