/*
 * Draws the copper bars and the swinging balls, each as a function of the beat P. copperShape
 * derives the envelopes a frame shares: calm, kick, fall, wobble, the two main bars' centres, and
 * which main bar is behind. drawCopperBars then runs one pass per call. The look pass clears
 * colour; the back pass draws the rear main bar and then the stage bar; the front pass draws the
 * other main bar, so the stage bar sits between the two. drawRasterBar does the row work for every
 * bar, opening a new ramp out from the centre over the old one. drawBallSprites asks
 * rasterBarSchedule for flashes, and a flashing ball moves into the front pass.
 */
#include "scenes/opening/copper_bars.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/hash.h"
#include "engine/maths.h"

namespace {



// Returns 0 for 0 and for NaN, so the centre row i = 0 never takes an offset.
float signOf(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// drawRasterBar and drawBallSprites square this, so dark stops add almost no glow.
float luminance(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// The count of stops shown: the open count when it windows the ramp, else all of them.
uint64_t shownStops(const BarRamp& ramp, uint64_t open) {
  return open != 0 && open < ramp.size() ? open : ramp.size();
}

// A windowed ramp starts at the centred offset (length - open) / 2, shifts by floor(scroll) and
// wraps modulo length. Example: length 16, open 8, j 0, scroll -12.3 gives (4 + 0 - 13) % 16 = -9,
// then 7. An unwindowed ramp is indexed by j directly, so the caller must keep j in [0,
// shownStops).
Color rampStop(const BarRamp& ramp, uint64_t open, int64_t j, float scroll) {
  const int64_t length = int64_t(ramp.size());
  if (open != 0 && int64_t(open) < length) {
    int64_t k = ((length - int64_t(open)) / 2 + j + int64_t(std::floor(scroll))) % length;
    // In C++, % keeps the sign of the dividend, so a negative scroll can leave k negative.
    if (k < 0) k += length;
    return ramp[size_t(k)];
  }
  return ramp[size_t(j)];
}

// Envelopes every pass of one frame shares.
struct CopperShape {
  float calm, fall, kick, gain, cover, wob;
  float centre[2];  // the main bars' centre rows
  int back;         // index of the main bar behind the stage bar
};

// calm is 1 before beat 4.5, drops to 0 by beat 6 and comes back to 1 over beats 12 to 13. Every
// envelope is multiplied by (1 - fall), and fall ramps in over beats 24 to 26.
CopperShape copperShape(float P) {
  CopperShape s{};
  const float a1 = clamp01((P - 4.5f) / 1.5f);
  const float a2 = clamp01(P - 12.0f);
  s.fall = clamp01((P - 24.0f) / 2.0f);
  s.calm = (1.0f - (1.0f - a2) * a1) * (1.0f - s.fall);
  float kick = 0.0f;
  if (P >= 4.0f) {
    const float beat = std::floor(P);
    // On beats 7, 9, 11 and 19 the kick fires four times within the beat instead of once. Each hit
    // decays as (1 - phase)^3.2 and the whole kick fades in over beats 4 to 4.5.
    const float m = (beat == 7.0f || beat == 9.0f || beat == 11.0f || beat == 19.0f) ? 4.0f : 1.0f;
    kick = std::pow(1.0f - frac(m * frac(P)), 3.2f) * clamp01(2.0f * (P - 4.0f));
  }
  s.kick = kick * (1.0f - s.fall);
  s.gain = (1.0f + 0.1f * s.calm) * (1.0f + 0.85f * s.kick);
  s.cover = 1.0f + 0.3f * s.kick;
  s.wob = (13.0f * std::sin(0.45f * P) + 3.0f * std::sin(1.31f * P + 2.0f)) *
          clamp01((P - 3.0f) / 5.0f) * (1.0f - s.fall);
  float cosine[2];
  // The two bars are half a turn apart, so they swing on opposite sides of row 33. Their amplitude
  // widens as the bars fall away.
  for (int k = 0; k < 2; ++k) {
    const float alpha = P + 0.9f + float(k) * pi;
    const float y = 33.0f + 0.3f * s.wob + 25.2f * (1.0f + 0.9f * s.fall) * std::sin(alpha);
    // A kick pushes each bar 2.4 rows away from row 33 and shifts it 1.7 rows down.
    s.centre[k] = y + signOf(y - 33.0f) * 2.4f * s.kick + 1.7f * s.kick;
    cosine[k] = std::cos(alpha);
  }
  // The phase cosines of the two bars are always opposite, so the bar that draws in the back pass
  // swaps every half turn.
  s.back = cosine[1] < cosine[0] ? 1 : 0;
  return s;
}

// Per-bar tables, indexed by the main bar k.
constexpr float swap_at[2] = {12.0f, 12.5f};
constexpr float lead_in[2] = {0.5f, 1.0f};
constexpr int first_ramp[2] = {0, 2};
constexpr float open_at[2] = {1.5f, 3.0f};

// Until 4 beats after swap_at, the bar turns blue, then green from lead_in + 6 and gold from
// lead_in + 8, each change taking 1.2 beats and sparkling while under way. After that, every 4
// beats n steps through bar_ramps from first_ramp[k]. Example: k = 0 at P = 21 gives v = 9 and n =
// 2, so ramp_a is bar_ramps[1], ramp_b is bar_ramps[0], and progress is 1. When n = 1, the bar
// opens from gold.
void drawMainBar(Canvas& canvas, const CopperShape& s, int k, float P) {
  RasterBar bar;
  const float v = P - swap_at[k];
  if (v <= 4.0f) {
    const float f = lead_in[k];
    if (P >= f + 8.0f) {
      bar.ramp_a = ramp_gold;
      bar.ramp_b = ramp_green;
      bar.progress = clamp01((P - f - 8.0f) / 1.2f);
    } else if (P >= f + 6.0f) {
      bar.ramp_a = ramp_green;
      bar.ramp_b = ramp_blue;
      bar.progress = clamp01((P - f - 6.0f) / 1.2f);
    } else {
      bar.ramp_a = ramp_blue;
      bar.ramp_b = ramp_blue;
      bar.progress = 1.0f;
    }
    bar.sparkle = bar.progress < 1.0f ? 1.0f : 0.0f;
  } else {
    const int n = int(std::floor(v / 4.0f));
    bar.ramp_a = bar_ramps[(first_ramp[k] + n - 1) % 6];
    bar.ramp_b = n < 2 ? ramp_gold : bar_ramps[(first_ramp[k] + n - 2) % 6];
    bar.progress = clamp01((v - 4.0f * float(n)) / 0.6f);
    bar.sparkle = (n == 1 && bar.progress < 1.0f) ? 1.0f : 0.0f;
  }
  bar.brightness = 0.13f * s.gain;
  bar.cover = s.cover;
  const BarMotion motion{P - open_at[k], 0.3f, 1.2f, 44.0f, s.fall};
  drawRasterBar(canvas, bar, motion, s.centre[k]);
}

// Takes the last of stages 1 to 8 whose start_beat is at or before P, or stage 0 when there is
// none. Stage 0 shows fully. Any later stage opens over the previous one across now.beats beats,
// sparkling only when bit 0 of its sparkle field is set.
void drawStageBar(Canvas& canvas, const CopperShape& s, float P) {
  int stage = 0;
  for (int i = 1; i < 9; ++i) {
    if (bar_stages[i].start_beat <= P) stage = i;
  }
  const BarStage& now = bar_stages[stage];
  const BarStage& before = bar_stages[stage == 0 ? 0 : stage - 1];
  RasterBar bar;
  bar.ramp_a = now.ramp;
  bar.open_a = now.open;
  bar.ramp_b = before.ramp;
  bar.open_b = before.open;
  bar.progress = stage == 0 ? 1.0f : clamp01((P - now.start_beat) / now.beats);
  bar.brightness = now.brightness * s.gain;
  bar.cover = s.cover;
  bar.sparkle = ((now.sparkle & 1) != 0 && bar.progress < 1.0f) ? 1.0f : 0.0f;
  bar.wobble = 2.5f * bar.sparkle;
  bar.scroll = -12.0f * P;
  const BarMotion motion{P, 0.22f, 2.2f, 100.0f, 0.0f};
  drawRasterBar(canvas, bar, motion, 33.0f + s.wob + 1.7f * s.kick);
}

// Returns 0 outside (0, 1), NaN included. It rises as 1 - (1 - u/0.4)^2 to 1 at u = 0.4, then
// falls by smoothstep to 0 at u = 1.
float flashEnvelope(float u) {
  if (!(u > 0.0f && u < 1.0f)) return 0.0f;
  if (u < 0.4f) {
    const float w = 1.0f - u / 0.4f;
    return 1.0f - w * w;
  }
  return 1.0f - smoothstep((u - 0.4f) / 0.6f);
}

}  // namespace

// Rows i run from -half to half around centre. Rows within core of the centre take ramp_a and the
// others take ramp_b. core grows from 0 to hA + 1.5 as progress goes from 0 to 1: linearly while
// sparkling, else by an ease-out cubic. Example: nA = 9 (hA = 4) at progress 0.5 without sparkle
// gives core = (1 - 0.125) * 5.5 = 4.81.
void drawRasterBar(Canvas& canvas, const RasterBar& bar, const BarMotion& motion, float centre) {
  const float weight0 = 1.0f - motion.fall;
  if (weight0 <= 0.001f || motion.open_time < 0.0f) return;
  const int64_t nA = int64_t(shownStops(bar.ramp_a, bar.open_a));
  const int64_t nB = int64_t(shownStops(bar.ramp_b, bar.open_b));
  // half spans the larger ramp, so neither ramp is clipped. norm is kept at least 1 so one-stop
  // ramps don't divide by zero.
  const int64_t half = std::max(nA, nB) / 2;
  const int64_t hA = nA / 2;
  const int64_t hB = nB / 2;
  const float norm = float(std::max<int64_t>(half, 1));
  const float eased = 1.0f - bar.progress;
  const float core = (bar.sparkle > 0.0f ? bar.progress : 1.0f - eased * eased * eased) *
                     (float(hA) + 1.5f);
  // Sets the direction rows drop while falling: bars above row 33 drift up and bars below drift
  // down, at full rate 8 rows from the centre.
  const float tilt = std::clamp((centre - 33.0f) / 8.0f, -1.0f, 1.0f);
  const int64_t height = canvas.height;
  const uint32_t width = canvas.width;

  for (int64_t i = -half; i <= half; ++i) {
    const float d = float(i < 0 ? -i : i);
    Color colour;
    float weight;
    if (d <= core) {
      const int64_t j = i + hA;
      if (j < 0 || j >= nA) continue;
      colour = rampStop(bar.ramp_a, bar.open_a, j, bar.scroll);
      weight = weight0;
    } else {
      const int64_t j = i + hB;
      if (j < 0 || j >= nB) continue;
      colour = rampStop(bar.ramp_b, bar.open_b, j, bar.scroll);
      const bool outsideA = i + hA < 0 || i + hA >= nA;
      // Old-ramp rows beyond the new ramp's extent fade out as progress reaches 1, so a narrower
      // new ramp leaves no old edges.
      weight = outsideA ? (1.0f - bar.progress) * weight0 : weight0;
    }
    // Black stops act as transparent.
    if (colour.r + colour.g + colour.b <= 0.0f) continue;

    float spark = 0.0f;
    if (bar.sparkle > 0.0f) {
      // The glitter peaks on rows within 1.6 of the core edge, with a hashed flicker of 0.8 to 1
      // per row, and fades over the last 18% of progress.
      const float u = clamp01((bar.progress - 0.82f) / 0.18f);
      const float v = clamp01(1.0f - std::fabs(d - core) / 1.6f);
      const float m =
          0.8f + 0.2f * frac(43758.547f * std::sin(61.7f * bar.progress + 12.9898f * d));
      const float mv = m * v;
      spark = bar.sparkle * (mv * mv) * (1.0f - smoothstep(u));
      if (spark > 0.001f) {
        colour.r += (1.0f - colour.r) * spark;
        colour.g += (1.0f - colour.g) * spark;
        colour.b += (1.0f - colour.b) * spark;
      }
    }

    // shade runs from 0 at the centre row to 1 at the edge, so the outer rows start furthest out.
    const float shade = std::pow(d / norm, 1.6f);
    // A row at distance d starts settling row_delay * d beats late and takes open_beats to settle.
    // Its offset shrinks cubically from spread * shade to 0.
    const float settle = clamp01((motion.open_time - motion.row_delay * d) / motion.open_beats);
    const float unsettled = 1.0f - settle;
    float offset = unsettled * unsettled * unsettled * shade * motion.spread;
    if (bar.wobble > 0.0f && d > core) {
      offset += bar.wobble * std::sin(pi * bar.progress) * std::exp(-(d - core) / 3.5f);
    }
    const float drop = motion.fall > 0.0f
                           ? (shade + 0.15f) * motion.spread * (motion.fall * motion.fall) * 1.5f
                           : 0.0f;
    // The row is rounded to a pixel. Rows off the canvas, or NaN, are skipped.
    const float rowf = std::round(float(i) + centre + signOf(float(i)) * offset + drop * tilt);
    if (!(rowf >= 0.0f && rowf < float(height))) continue;
    const uint64_t row = uint64_t(rowf);

    const float L = luminance(colour);
    const float lift = L * L;
    Color add{colour.r * lift * bar.brightness * weight, colour.g * lift * bar.brightness * weight,
              colour.b * lift * bar.brightness * weight};
    if (spark > 0.0f) {
      const float sp = spark * 0.55f * weight;
      add.r += sp;
      add.g += sp;
      add.b += sp;
    }
    const Color paint{colour.r * weight * bar.cover, colour.g * weight * bar.cover,
                      colour.b * weight * bar.cover};
    Color* c = canvas.color + row * width;
    Color* gl = canvas.glow + row * width;
    // The bar's paint is scaled by 1 - fall and the old colour by fall, so rows crossfade from the
    // bar back to what lies beneath as it falls. Glow only ever adds.
    for (uint32_t x = 0; x < width; ++x) {
      c[x].r = c[x].r * motion.fall + paint.r;
      c[x].g = c[x].g * motion.fall + paint.g;
      c[x].b = c[x].b * motion.fall + paint.b;
      gl[x].r += add.r;
      gl[x].g += add.g;
      gl[x].b += add.b;
    }
  }
}

// The look pass runs even when g <= 0; the bar passes draw nothing then.
void drawCopperBars(Canvas& canvas, uint32_t pass, float g, float P) {
  const CopperShape s = copperShape(P);
  if (pass == copper_look_pass) {
    setCanvasLook(canvas, 0.74f + 0.1f * s.calm, 1.0f, 0.18f);
    std::fill_n(canvas.color, canvas.pixel_count, Color{});
    return;
  }
  if (g <= 0.0f) return;
  if (pass == copper_back_pass) {
    drawMainBar(canvas, s, s.back, P);
    drawStageBar(canvas, s, P);
  } else if (pass == copper_front_pass) {
    drawMainBar(canvas, s, 1 - s.back, P);
  }
}

BallFlash rasterBarSchedule(float P, uint64_t slot) {
  BallFlash out;
  const int64_t b = int64_t(std::floor((P - 2.0f) / 4.0f));
  for (int64_t k = b - 1; k <= b; ++k) {
    if (k < 0) continue;
    const float f = float(4 * k + 2);
    if (f < 6.0f || f > 22.0f) continue;
    const float dt = P - f;
    out.all_flash = std::max(out.all_flash, flashEnvelope(dt / 3.2f));
    if (slot == uint64_t((3 * k) % 8)) out.slot_flash = std::max(out.slot_flash, flashEnvelope(dt));
    if (slot == uint64_t((3 * k + 5) % 8)) {
      out.slot_flash = std::max(out.slot_flash, flashEnvelope(dt - 0.5f));
    }
  }
  return out;
}

// Eight balls follow a Lissajous path whose alpha fades in over beats 4 to 5.2 and out from beat
// 26. Even balls draw in the front pass; odd balls do too while their slot flash is above 0.02. A
// flash lowers balls by up to 9 rows, most in the lower half. A ball's own flash pulls it toward
// 95% of the height and holds frame 6 above 0.84; otherwise the frames cycle 12 per beat, offset
// per ball.
void drawBallSprites(Canvas& canvas, float P, uint32_t pass) {
  if (P < 4.0f) return;
  const float a = clamp01((P - 4.0f) / 1.2f) * (1.0f - smoothstep((P - 26.0f) / 2.5f));
  const float s = smoothstep((P - 16.0f) / 1.5f);
  const float phase = 0.42f * P * (1.0f + 0.05f * s);
  const float amp = 58.0f * (1.0f + 0.28f * s);
  const bool front = (pass & 1) != 0;
  const float width = float(canvas.width);
  const float height = float(canvas.height);

  for (uint32_t i = 0; i < 8; ++i) {
    const BallFlash flash = rasterBarSchedule(P, i);
    const bool in_front = (i % 2 == 0) || flash.slot_flash > 0.02f;
    if (in_front != front) continue;
    const float u = 0.62f * float(i) + phase;
    const float ys = std::sin(1.8181819f * u + 1.5708f);
    float y = 33.0f + 22.0f * ys;
    if (flash.all_flash > 0.0f) y += smoothstep((ys + 0.15f) / 1.15f) * 9.0f * flash.all_flash;
    if (a <= 0.004f) continue;
    const float x = 0.5f * width + amp * std::sin(2.7272727f * u);
    int frame = 6;
    if (!(flash.slot_flash > 0.84f)) {
      frame = std::clamp(int(std::floor(12.0f * frac(0.055f * float(i) + P))), 0, 11);
    }
    if (flash.slot_flash > 0.0f) y += (0.95f * height - y) * flash.slot_flash;

    const int64_t left = int64_t(std::round(x - 8.5f));
    const int64_t top = int64_t(std::round(y - 8.5f));
    const Color body = ball_colors[i];
    for (uint32_t fy = 0; fy < ball_frame_size; ++fy) {
      const int64_t py = top + fy;
      if (py < 0 || py >= int64_t(canvas.height)) continue;
      for (uint32_t fx = 0; fx < ball_frame_size; ++fx) {
        // Code 0 is transparent, 1 is shade, 2 is the ball's own colour, and any other code is
        // highlight.
        const uint8_t code = ball_frames[frame][fy][fx];
        if (code == 0) continue;
        const int64_t px = left + fx;
        if (px < 0 || px >= int64_t(canvas.width)) continue;
        const Color colour = code == 1 ? ball_shade : (code == 2 ? body : ball_highlight);
        const uint64_t at = uint64_t(py) * canvas.width + uint64_t(px);
        paintOver(canvas.color[at], colour, a);
        const float L = luminance(colour);
        Color& gl = canvas.glow[at];
        // Glow scales with a squared, so a fading ball loses its glow faster than its colour.
        gl.r += colour.r * L * 0.26f * (a * a);
        gl.g += colour.g * L * 0.26f * (a * a);
        gl.b += colour.b * L * 0.26f * (a * a);
      }
    }
  }
}
