// Raster bars: the home computer's boot screen fading into copper bars, balls, a swaying logo and
// the stretch scroller, framed by a border that opens. Every frame follows from the time alone.
#include "scenes/opening/raster_bars.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/raster_bars_tables.h"
#include "engine/font.h"
#include "engine/hash.h"
#include "engine/maths.h"
#include "engine/pictures.h"
#include "scenes/opening/copper_bars.h"
#include "scenes/opening/stretch_scroller.h"
#include "scenes/scenes.h"

namespace {


// Paints one pixel the way every boot screen element does, adding glow_add to its glow.
void bootPixel(Canvas& canvas, int64_t x, int64_t y, Color ink, float alpha, Color glow_add) {
  // Off-canvas pixels are dropped rather than clamped, so glyphs and blocks may hang past any edge
  // and lose only the part that is outside.
  if (x < 0 || y < 0 || x >= int64_t(canvas.width) || y >= int64_t(canvas.height)) return;
  // Row-major index; x and y are already known to be inside the canvas, so it stays below
  // pixel_count.
  const uint64_t at = uint64_t(y) * canvas.width + uint64_t(x);
  paintOver(canvas.color[at], ink, alpha);
  Color& g = canvas.glow[at];
  g.r += glow_add.r;
  g.g += glow_add.g;
  g.b += glow_add.b;
}


// Rebuilds the vignette only when the strength changes, so a call every frame with the same value
// rebuilds nothing.
void setVignette(Canvas& canvas, float strength) {
  if (canvas.vignette != strength) {
    canvas.vignette = strength;
    rebuildVignette(canvas);
  }
}

// The low byte of each of a font_8x8 glyph's rows; blank for a character without a glyph.
void fatGlyphBitmap(uint8_t ch, uint8_t out[8]) {
  const GlyphLookup found = glyphIndex(ch);
  for (int r = 0; r < 8; ++r) {
    out[r] = found.found ? uint8_t(font_8x8.glyph_rows.words[found.index * 8 + r] & 0xff) : 0;
  }
}

// Each of the 150 streaks takes its row, speed and start column from hashes of i * 0x9e3779b9 plus
// 1, 2 and 3, so a streak keeps its row and look from frame to frame and only its head moves with
// P.
void drawLightStreaks(Canvas& canvas, float P, float s) {
  const float width = float(canvas.width);
  for (uint32_t i = 0; i < 150; ++i) {
    const uint32_t h = i * 0x9e3779b9u;
    const float q0 = unitHash(h + 1);
    // Squaring skews q toward 0, so most streaks are slow, short and dim. For example q0 = 0.5
    // gives q = 0.25: speed 7.7 columns a beat, L = 1.1375 (two pixels), a = 0.34 s.
    const float q = q0 * q0;
    const float rowf = unitHash(h + 2) * float(canvas.height);
    const int64_t row = int64_t(rowf);
    // Skips any row the hash places outside the canvas.
    if (row < 0 || row >= int64_t(canvas.height)) continue;
    const float speed = 1.6f + 24.4f * q;
    const float L = 1.0f + 2.2f * (q * q);
    const float a = (0.12f + 0.88f * q) * s;
    const Color colour = Color{0.42f + 0.48f * q, 0.5f + 0.45f * q, 0.86f + 0.14f * q} * a;
    const float glow_k = 0.3f * (a * a);
    // The head moves left as P grows; fmod keeps the sign of its first operand, so a negative
    // result is wrapped back into [0, width).
    float head = std::fmod(unitHash(h + 3) * width - speed * P, width);
    if (head < 0.0f) head += width;
    // The trail runs right of the head, wrapping at the right edge, and fades from full at j = 0
    // by the factor 1 - j / (L + 0.5).
    for (int j = 0; float(j) < L; ++j) {
      float xf = std::fmod(head + float(j), width);
      if (xf < 0.0f) xf += width;
      // Clamps a float that rounds up to width back onto the last column.
      const uint64_t x = std::min<uint64_t>(uint64_t(xf), canvas.width - 1);
      const uint64_t at = uint64_t(row) * canvas.width + x;
      const Color add = colour * (1.0f - float(j) / (L + 0.5f));
      Color& c = canvas.color[at];
      c.r += add.r;
      c.g += add.g;
      c.b += add.b;
      // Glow is added only when 0.3 a² exceeds 0.001, that is when a is above about 0.058.
      if (glow_k > 0.001f) {
        Color& g = canvas.glow[at];
        g.r += add.r * glow_k;
        g.g += add.g * glow_k;
        g.b += add.b * glow_k;
      }
    }
  }
}

// Clipped on rows and columns alike: the picture may hang past any edge of a small canvas.
void drawSwayingLogo(Canvas& canvas, const LogoImage& logo, float P) {
  // f rises from 0 at P 6 to 1 at P 8; the negated test also returns on NaN.
  const float f = smoothstep((P - 6.0f) / 2.0f);
  if (!(f > 0.001f)) return;
  const int64_t w = int64_t(logo.width);
  const int64_t h = int64_t(logo.rows);
  // Centred, then swayed up to 14 columns either way over a 12-beat period.
  const int64_t left =
      (int64_t(canvas.width) - w) / 2 + int64_t(std::round(14.0f * std::sin(two_pi * P / 12.0f)));
  // The highlight column sweeps from 7 columns left of the logo to 7 past its right side once
  // every 4 beats.
  const float sweep = float(w + 14) * frac(P / 4.0f) - 7.0f;
  const bool waving = P >= 24.0f && P <= 28.0f;
  // Between P 24 and 28 wp runs from 0 to h + 40, so a 40-row sine band passes down the logo. A
  // row is shifted where v = wp - r lies in [0, 40], by up to 8 columns.
  const float wp = float(h + 40) * (P - 24.0f) / 4.0f;
  for (int64_t r = 0; r < h; ++r) {
    const int64_t y = r + 20;
    if (y < 0 || y >= int64_t(canvas.height)) continue;
    int64_t shift = 0;
    if (waving) {
      const float v = wp - float(r);
      if (v >= 0.0f && v <= 40.0f) shift = int64_t(std::round(8.0f * std::sin(two_pi * v / 40.0f)));
    }
    for (int64_t col = 0; col < w; ++col) {
      // Cells are stored 100 per row, whatever the logo's width.
      Color colour = logo.cells[r * 100 + col];
      // Black cells count as transparent and leave the canvas as it is.
      if (!(colour.r + colour.g + colour.b > 0.0f)) continue;
      const int64_t x = left + col + shift;
      if (x < 0 || x >= int64_t(canvas.width)) continue;
      // Channels above 1, and NaN, become 1.
      colour.r = !(colour.r <= 1.0f) ? 1.0f : colour.r;
      colour.g = !(colour.g <= 1.0f) ? 1.0f : colour.g;
      colour.b = !(colour.b <= 1.0f) ? 1.0f : colour.b;
      // Luma with the 0.299 / 0.587 / 0.114 weights; glow goes with L², so bright cells glow much
      // more than dark ones.
      const float L = 0.299f * colour.r + 0.587f * colour.g + 0.114f * colour.b;
      const float L2 = L * L;
      Color G{colour.r * L2 * 0.3f * f, colour.g * L2 * 0.3f * f, colour.b * L2 * 0.3f * f};
      // Within 7 columns of the sweep a cell is lifted toward white by up to 88%, with a squared
      // falloff: 3.5 columns away e = 0.25.
      const float d = std::fabs(float(col) - sweep) / 7.0f;
      if (d < 1.0f) {
        const float e = (1.0f - d) * (1.0f - d);
        colour.r += (1.0f - colour.r) * 0.88f * e;
        colour.g += (1.0f - colour.g) * 0.88f * e;
        colour.b += (1.0f - colour.b) * 0.88f * e;
        const float lift = 0.3f * f * e * L;
        G.r += lift;
        G.g += lift;
        G.b += lift;
      }
      const uint64_t at = uint64_t(y) * canvas.width + uint64_t(x);
      Color& c = canvas.color[at];
      // Colour is cross-faded by f, while glow keeps 1 - 0.85 f of what was there before G is
      // added.
      c.r = c.r * (1.0f - f) + colour.r * f;
      c.g = c.g * (1.0f - f) + colour.g * f;
      c.b = c.b * (1.0f - f) + colour.b * f;
      Color& gl = canvas.glow[at];
      gl.r = gl.r * (1.0f - 0.85f * f) + G.r;
      gl.g = gl.g * (1.0f - 0.85f * f) + G.g;
      gl.b = gl.b * (1.0f - 0.85f * f) + G.b;
    }
  }
}

void drawBootTiles(Canvas& canvas, float B, float c, int64_t y_ready) {
  const float e = B - 6.35f;
  // Below width 46 there is no tile column, and cols = 0 would make k % cols divide by zero.
  if (!(e > 0.0f) || canvas.width < 46) return;
  // For example width 160 gives (160 - 30) / 16 = 8 columns; a second row is used only when READY
  // sits at row 40 or lower, leaving room above it.
  const int64_t cols = (int64_t(canvas.width) - 30) / 16;
  const int64_t rows = y_ready >= 40 ? 2 : 1;
  const int64_t N = cols * rows;
  const float shown = 5.4f * e;
  // Tiles are rewritten in cycles; the loop walks the table once, never past its last tile.
  const int64_t last = std::min<int64_t>(int64_t(std::floor(shown)), N - 1);
  for (int64_t k = 0; k <= last; ++k) {
    // cycle counts how often tile k has been rewritten, and age is the beats since its latest
    // rewrite. With N = 16, shown = 20.5 and k = 3: cycle = 1, age = (20.5 - 19) / 5.4 ≈ 0.28.
    const float cycle = std::floor((shown - float(k)) / float(N));
    const float age = (shown - (cycle * float(N) + float(k))) / 5.4f;
    // Hashing the cycle with k gives each rewrite of each tile new content.
    uint32_t h = lowbias32((uint32_t(int64_t(cycle)) + 1u) * 0x85ebca6bu + uint32_t(k) * 0x9e3779b9u);
    uint8_t bitmap[8];
    Color colour = boot_ink;
    bool invert;
    float gain = 0.15f;
    // Only a tile younger than 1.8 beats can be a heart, and then only for one hash in five; it
    // gets the pink ink and double the glow gain.
    if (age < 1.8f && h % 5 == 0) {
      std::copy_n(heart_bitmap, 8, bitmap);
      colour = heart_pink;
      invert = (h & 0x80u) != 0;
      gain = 0.3f;
    } else if ((h >> 4) % 5 == 0) {
      // Adding 5 e makes the digit step five times a beat.
      const uint32_t digit = ((h >> 9) + uint32_t(int64_t(5.0f * e))) % 16;
      fatGlyphBitmap(uint8_t(boot_hex_digits[digit]), bitmap);
      invert = (h & 0x2000u) != 0;
    } else {
      // For its first 0.45 beats a tile is rehashed with 14 e, so its content flickers about 14
      // times a beat before it settles.
      if (age < 0.45f) h = lowbias32(h ^ (uint32_t(int64_t(14.0f * e)) * 0x27d4eb2fu));
      invert = (h >> 11) % 100 < 35;
      if (h % 5 < 3) {
        std::copy_n(block_patterns[h % 12], 8, bitmap);
      } else {
        fatGlyphBitmap(uint8_t(boot_tile_chars[(h >> 3) % 32]), bitmap);
      }
    }
    const int32_t x = int32_t(15 + 16 * (k % cols));
    const int32_t y = int32_t(6 + 16 * (k / cols));
    drawGlyph2x(canvas, x, y, bitmap, colour, invert, c, gain);
  }
}

void drawBootScreen(Canvas& canvas, float B, float g, float c) {
  canvas.scanline = 1.0f;
  // From g > 0 on, the glow decay is left as it is.
  if (g <= 0.0f) canvas.glow_decay = 0.74f;
  setVignette(canvas, 0.18f);

  // The whole canvas fades toward the boot background by the boot screen's weight c.
  for (uint64_t i = 0; i < canvas.pixel_count; ++i) paintOver(canvas.color[i], boot_background, c);

  const int64_t height = canvas.height;
  // Centres a 32-row block, then moves it down by 0.37 of any height past 68. Height 68 gives 18;
  // height 100 gives 34 + 11 = 45.
  const int64_t y_ready =
      (height - 32) / 2 + int64_t(0.37f * float(std::max<int64_t>(height, 68) - 68));
  const int64_t y_run = y_ready + 16;
  drawBootScreenText(canvas, "READY.", 6, int32_t(y_ready), c);
  int64_t n = 0;
  if (B >= 4.0f) {
    // RUN is typed a letter a beat: one letter at B 4, two at B 5, all three from B 6.
    n = std::min<int64_t>(int64_t(std::floor(B - 4.0f)), 2) + 1;
    drawBootScreenText(canvas, "RUN", uint32_t(n), int32_t(y_run), c);
  }

  // The 16×16 cursor blinks each half beat. Before B 6 it follows the typed RUN letters, then it
  // sits at the start of the row 16 below RUN.
  if (frac(B) < 0.5f) {
    const int64_t cx = B < 6.0f ? 15 + 16 * n : 15;
    const int64_t cy = B < 6.0f ? y_run : y_ready + 32;
    const Color glow = boot_ink * 0.18f * c;
    for (int64_t y = cy; y < cy + 16; ++y) {
      for (int64_t x = cx; x < cx + 16; ++x) bootPixel(canvas, x, y, boot_ink, c, glow);
    }
  }

  drawBootTiles(canvas, B, c, y_ready);
}

// Light blue frame around the picture; its sides open at P 4, top and bottom at P 16, each with
// a white flash.
void drawScreenBorder(Canvas& canvas, float B, float P) {
  // s0 fades the border in over the first 0.6 beats; a and b are the side and top/bottom
  // thicknesses, each shrinking to 0 over 0.3 beats once its opening time comes.
  const float s0 = smoothstep(B / 0.6f);
  if (s0 <= 0.001f) return;
  const float a = 5.0f * (1.0f - smoothstep((P - 4.0f) / 0.3f));
  const float b = 12.0f * (1.0f - smoothstep((P - 16.0f) / 0.3f));
  // Both thicknesses would round to 0, so nothing is left to draw.
  if (a < 0.5f && b < 0.5f) return;
  float phi = 0.0f;
  // Each opening gets a flash toward white that falls off as the square of the time left over 0.55
  // beats.
  for (float at : {4.0f, 16.0f}) {
    const float u = P - at;
    if (u >= 0.0f && u < 0.55f) {
      const float w = 1.0f - u / 0.55f;
      phi = std::max(phi, w * w);
    }
  }
  const Color ink{boot_ink.r + phi * (1.0f - boot_ink.r), boot_ink.g + phi * (1.0f - boot_ink.g),
                  boot_ink.b + phi * (1.0f - boot_ink.b)};
  const Color paint = ink * s0;
  const Color glow = ink * (0.55f * phi + 0.06f) * s0;
  const int64_t A = int64_t(std::round(a));
  const int64_t Bh = int64_t(std::round(b));
  const int64_t W = canvas.width;
  const int64_t H = canvas.height;
  for (int64_t y = 0; y < H; ++y) {
    const bool whole_row = y < Bh || y >= H - Bh;
    for (int64_t x = 0; x < W; ++x) {
      if (!whole_row && x >= A && x < W - A) {
        // The loop's ++x then lands on W - A, the first column of the right side.
        x = W - A - 1;  // jump over the open middle of the row
        continue;
      }
      const uint64_t at = uint64_t(y) * canvas.width + uint64_t(x);
      Color& c = canvas.color[at];
      // paint already carries the factor s0, so the else branch is a blend by s0 and this branch
      // its fully opaque case.
      if (s0 >= 0.999f) {
        c = paint;
      } else {
        c.r = c.r * (1.0f - s0) + paint.r;
        c.g = c.g * (1.0f - s0) + paint.g;
        c.b = c.b * (1.0f - s0) + paint.b;
      }
      Color& gl = canvas.glow[at];
      gl.r += glow.r;
      gl.g += glow.g;
      gl.b += glow.b;
    }
  }
}

}  // namespace

void drawBootScreenText(Canvas& canvas, std::string_view text, uint32_t length, int32_t y,
                        float alpha) {
  const Color glow = boot_ink * 0.18f * alpha;
  // A length past the end of the text draws only the text.
  const uint32_t count = std::min<uint64_t>(length, text.size());
  for (uint32_t i = 0; i < count; ++i) {
    const GlyphLookup found = glyphIndex(uint8_t(text[i]));
    if (!found.found) continue;
    const int64_t x = 15 + 16 * int64_t(i);
    for (int64_t row = 0; row < 8; ++row) {
      const uint16_t word = font_8x8.glyph_rows.words[found.index * 8 + row];
      for (int64_t col = 0; col < 8; ++col) {
        if (((word >> (7 - col)) & 1) == 0) continue;
        for (int64_t dy = 0; dy < 2; ++dy) {
          for (int64_t dx = 0; dx < 2; ++dx) {
            bootPixel(canvas, x + 2 * col + dx, int64_t(y) + 2 * row + dy, boot_ink, alpha, glow);
          }
        }
      }
    }
  }
}

void drawGlyph2x(Canvas& canvas, int32_t x, int32_t y, const uint8_t bitmap[8], Color color,
                 bool invert, float alpha, float glow_gain) {
  const Color glow = color * glow_gain * alpha;
  for (int64_t row = 0; row < 8; ++row) {
    for (int64_t col = 0; col < 8; ++col) {
      const bool bit = ((bitmap[row] >> (7 - col)) & 1) != 0;
      // A block is drawn where the bit differs from invert, so an inverted glyph lights its unset
      // bits.
      if (bit == invert) continue;
      for (int64_t dy = 0; dy < 2; ++dy) {
        for (int64_t dx = 0; dx < 2; ++dx) {
          bootPixel(canvas, int64_t(x) + 2 * col + dx, int64_t(y) + 2 * row + dy, color, alpha,
                    glow);
        }
      }
    }
  }
}

void renderRasterBars(Canvas& canvas, float t) {
  // B counts beats since the scene's start and P counts beats from B 10; c, the boot screen's
  // weight, falls from 1 at P 0 to 0 at P 4.
  const float since = t - 63.428574f;
  const float B = since / seconds_per_beat;
  const float P = B - 10.0f;
  const float g = since - 4.2857142f;
  const float c = 1.0f - smoothstep((B - 10.0f) / 4.0f);

  // The world behind is skipped while the boot screen is all but opaque; its layers are drawn back
  // to front, with the bar passes and the two ball layers interleaved around the logo.
  if (c < 0.999f) {
    drawCopperBars(canvas, copper_look_pass, g, P);
    // The streaks fade in from P -8 to P -6.
    const float s = smoothstep((P + 8.0f) / 2.0f);
    if (s > 0.001f) drawLightStreaks(canvas, P, s);
    drawBallSprites(canvas, P, 0);
    drawCopperBars(canvas, copper_back_pass, g, P);
    if (logo_images[0].ready) drawSwayingLogo(canvas, logo_images[0], P);
    drawCopperBars(canvas, copper_front_pass, g, P);
    drawBallSprites(canvas, P, 1);
  }
  if (c > 0.001f) drawBootScreen(canvas, B, g, c);
  // The scroller and then the border come last, over both the boot screen and the bars.
  if (g > 0.0f) drawStretchScroller(canvas, P, g);
  drawScreenBorder(canvas, B, P);
}
