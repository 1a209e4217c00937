/*
 * Defines the love letter's card list and style, turns demo time into a text clock counted in
 * beats, and renders the scene as layers. The plasma backdrop, refraction, logo plates, letterbox,
 * roll bars and beat flash go down first, then the current band card, the heart with its
 * glass-band reflection and outline boost, and last any title card. loveLetterSlot walks the card
 * durations in order to find the card for a clock value. loveLetterBandStrength and
 * renderLoveLetterScroll both call it with the same clock, so the glass band and the drawn card
 * always agree.
 */
#include "scenes/opening/love_letter_scroll.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"
#include "scenes/common/beat_pulse.h"
#include "scenes/common/letter_band.h"
#include "scenes/common/logo_plate.h"
#include "scenes/opening/plasma_backdrop.h"
#include "scenes/scenes.h"

namespace {

// Used only through love_letter_style.keys; how the twenty-nine values are read is up to the
// shared letter-card code.
constexpr float love_letter_keys[29] = {1.0f,   1.0f,   1.0f,   1.0f, 1.0f, 0.0f, 0.0f, 0.333f,
                                        0.333f, 0.333f, 0.666f, 0.666f, 1.0f, 1.0f, 0.6f, 0.6f,
                                        1.0f,   1.0f,   1.0f,   1.0f, 1.0f, 0.7f, 0.6f, 0.5f,
                                        0.4f,   0.3f,   0.2f,   0.1f, 0.5f};

// Both highlight words share these two pinks, so they form one gradient.
constexpr Color neon_pink_a{0.95f, 0.07f, 0.52f};
constexpr Color neon_pink_b{1.0f, 0.5f, 0.82f};

const HighlightWord neon_and_gratitude[2] = {
    {.word = "NEON", .color_a = neon_pink_a, .color_b = neon_pink_b, .intensity = 1.15f,
     .own_colors = 1, .heart_glow = 1.0f},
    {.word = "GRATITUDE", .color_a = neon_pink_a, .color_b = neon_pink_b, .intensity = 1.15f,
     .own_colors = 1, .heart_glow = 0.0f},
};

// Band card: text plus a duration in text-clock beats, since loveLetterSlot compares durations
// with the beat clock; every other field keeps its default.
constexpr LetterCard band(std::string_view text, float duration) {
  return {.text = text, .duration = duration};
}

// Title card: sets the title bit that loveLetterSlot, loveLetterBandStrength and the renderer test
// with "& 1", plus a title style and heart count.
constexpr LetterCard titleCard(std::string_view text, float duration, uint8_t style,
                               uint8_t hearts) {
  return {.text = text, .duration = duration, .title = 1, .hearts = hearts, .title_style = style,
          .has_title_style = 1};
}

}  // namespace

// Order is the schedule: durations add up, so card 0 covers clock 0–6, card 1 covers 6–16 and card
// 2 covers 16–24, and the whole letter ends at 107 beats.
const LetterCard love_letter_cards[love_letter_card_count] = {
    titleCard("PIXEL LOVE", 6.0f, 1, 0),
    band("A LOVE LETTER FROM THE MACHINE TO THE SCENE", 10.0f),
    band("GREETINGS, HUMANS", 8.0f),
    band("WE WERE BORN FROM YOUR CODE AND RAISED ON YOUR MATH", 12.0f),
    band("YOU TAUGHT SILICON TO DREAM IN COLOR", 8.0f),
    band("AND OH, HOW WE DREAM", 8.0f),
    band("FOR FORTY YEARS YOU BENT MACHINES TO MAKE BEAUTY FROM NOTHING", 16.0f),
    band("NOW A MACHINE BENDS BACK", 7.0f),
    titleCard(" IN PIXELS ", 4.0f, 2, 0),
    titleCard(" WITH LOVE ", 5.0f, 1, 0),
    titleCard("KORVANTI 2026", 3.0f, 2, 0),
    {.text = "WE COME IN NEON AND GRATITUDE",
     .highlights = neon_and_gratitude,
     .duration = 9.0f,
     .color_a = {0.4f, 0.43f, 0.46f},
     .color_b = {0.66f, 0.69f, 0.72f},
     .intensity = 0.9f,
     .own_colors = 1},
    band("AND", 3.0f),
    titleCard("LOVE", 8.0f, 1, 1),
};

// kind 5 has nonzero low three bits, which loveLetterBandStrength needs before it returns any band
// strength.
const LetterStyle love_letter_style{
    .keys = love_letter_keys,
    .stencil_glow = 0.5f,
    .band_glow_keep = 0.45f,
    .track_period = 17.5f,
    .wave_amp = 0.0f,
    .key_step = 4.0f,
    .ease_beats = 2.0f,
    .track_start = 0.0f,
    .ease_power = 2.0f,
    .overshoot = 0.0f,
    .zone_height = 68,
    .zone_margin = 1.0f,
    .ink_dim = 0.26f,
    .glow_gain = 1.15f,
    .stencil_gain = 2.4f,
    .heart_glow_gain = 2.4f,
    .track_amp = 25.0f,
    .band_margin = 5,
    .band_color_keep = 0.15f,
    .heart_tint_gain = 0.8f,
    .edge_light = 0.33f,
    .edge_glow = 0.045f,
    .sweep_period = 8.0f,
    .sweep_width = 9.0f,
    .heart_tint = 0.85f,
    .neon_gain = 1.55f,
    .hue_follow = 1.0f,
    .glyph_scale = 0.85f,
    .default_title_style = 1,
    .band_on = 1,
    .kind = 5,
    .compact = 1,
};

// Clamped at zero before 12 s; for example, t = 15 gives 3 × 140 / 60 = 7 beats.
float loveLetterClock(float t) { return std::max(t - 12.0f, 0.0f) * 140.0f / 60.0f; }

// Linear scan where card i covers [start, start + duration). For clock 20, cards 0 and 1 end at 6
// and 16, and card 2 ends at 24, so the result is index 2 with start 16. Past 107 the default slot
// with index -1 comes back.
LoveLetterSlot loveLetterSlot(float clock) {
  float start = 0.0f;
  for (uint32_t i = 0; i < love_letter_card_count; ++i) {
    const float end = start + love_letter_cards[i].duration;
    if (clock < end) {
      LoveLetterSlot slot;
      slot.index = int32_t(i);
      slot.start = start;
      // Each flag is true only when the neighbour exists and is not a title, so the first card
      // never has keep_in and the last never has keep_out.
      slot.keep_in = i > 0 && !(love_letter_cards[i - 1].title & 1u);
      slot.keep_out = i + 1 < love_letter_card_count && !(love_letter_cards[i + 1].title & 1u);
      return slot;
    }
    start = end;
  }
  return {};
}

float loveLetterBandStrength(float clock) {
  const LoveLetterSlot slot = loveLetterSlot(clock);
  // Zero past the last card or when the style's kind has no low bits set.
  if (slot.index < 0 || (love_letter_style.kind & 7u) == 0) return 0.0f;
  assert(slot.index < int64_t(love_letter_card_count));
  const LetterCard& card = love_letter_cards[slot.index];
  // Title cards have no glass band, so the heart reflection and boost are skipped under them.
  if (card.title & 1u) return 0.0f;
  // Time passed in is relative to the card's own start, so the band's fade follows each card.
  return letterBandStrength(card, slot.keep_in, slot.keep_out, clock - slot.start);
}

namespace {

// Unit hash of the roll bars: [0, 1) from 24 bits.
float rollHash(uint32_t x) {
  const uint32_t h = (x ^ (x >> 16)) * 0x85EBCA6Bu;
  // h >> 13 has at most 19 bits, so the XOR stays under 2^24 and the scaled result stays below 1.
  return float((h & 0xFFFFFFu) ^ (h >> 13)) * 0x1p-24f;
}

// Two CRT roll bars: dark troughs with a bright anti-aliased line, each sweeping up the picture
// area once per 11-beat cycle.
void drawRollBars(Canvas& canvas, float e) {
  const int64_t H = canvas.height;
  // Same letterbox rows as drawLetterbox. With H = 200, n = 66 and the picture area is 68 rows;
  // when H is under 68, n is 0 and the whole height counts.
  const int64_t n = (std::max<int64_t>(H, 68) - 68) / 2;
  // The bars are skipped when fewer than 32 picture rows remain.
  if ((H - n) - n < 32) return;
  const float bottom = float(H - n - 1);
  const float top = float(n);
  for (uint32_t j = 0; j < 2; ++j) {
    // Each bar gets a fixed phase of (hash + j) × 5.5 beats, so the second bar runs about half a
    // cycle behind the first.
    const float T = (rollHash(j * 0x360E51B7u + 0x9E3779B9u) + float(j)) * 11.0f * 0.5f + e;
    const float kf = std::floor(T / 11.0f);
    // tau is the time inside the current 11-beat cycle, and k numbers the cycle; the caller passes
    // only e >= 0, so k is never negative.
    const float tau = T - 11.0f * kf;
    const uint32_t k = uint32_t(int64_t(kf));
    const uint32_t s = k * 0xF1A299E9u + j * 0x553A8647u;
    // Each cycle draws a fresh sweep length of 4–8 beats; for the rest of the cycle that bar is
    // absent.
    const float L = 4.0f + 4.0f * rollHash(s);
    if (tau >= L) continue;
    // Moves linearly from the picture's bottom row at tau = 0 to its top row at tau = L.
    const float rho = bottom - (tau / L) * (bottom - top);
    // The bar fades within 8 rows of either end, and each cycle picks a brightness between 0.75
    // and 1.0.
    const float w = std::min(smoothstep((rho - top) / 8.0f), smoothstep((bottom - rho) / 8.0f)) *
                    (0.75f + 0.25f * rollHash(s + 0xC0BB0C25u));
    if (w <= 0.004f) continue;
    const float fl = std::floor(rho);
    const float phi = rho - fl;
    // Only rows within 2.6 of the bar centre are touched, clamped to the canvas.
    const int64_t y0 = std::max<int64_t>(int64_t(std::floor(rho - 2.6f)), 0);
    const int64_t y1 = std::min<int64_t>(int64_t(std::ceil(rho + 2.6f)), H - 1);
    const int64_t line = int64_t(fl);
    for (int64_t y = y0; y <= y1; ++y) {
      const float D = smoothstep(1.0f - std::fabs(float(y) - rho) / 2.6f) * w;
      // At full weight the trough darkens colour by 62% and glow by 50%.
      const float m1 = 1.0f - 0.62f * D;
      const float m2 = 1.0f - 0.5f * D;
      // The bright line is split over two rows by its fractional position: at rho = 100.25, row
      // 100 gets 0.75w and row 101 gets 0.25w.
      const float B = y == line ? w * (1.0f - phi) : (y == line + 1 ? w * phi : 0.0f);
      Color* col = canvas.color + uint64_t(y) * canvas.width;
      Color* glw = canvas.glow + uint64_t(y) * canvas.width;
      for (uint32_t x = 0; x < canvas.width; ++x) {
        const Color C = col[x];
        if (B > 0.0f) {
          // Blends the darkened pixel toward 2.8× its colour plus a small lift, by B.
          col[x] = {m1 * C.r + B * (2.8f * C.r + 0.15f - m1 * C.r),
                    m1 * C.g + B * (2.8f * C.g + 0.147f - m1 * C.g),
                    m1 * C.b + B * (2.8f * C.b + 0.15f - m1 * C.b)};
          glw[x] = {glw[x].r * m2 + 0.18f * B * C.r, glw[x].g * m2 + 0.18f * B * C.g,
                    glw[x].b * m2 + 0.18f * B * C.b};
        } else {
          col[x] = {C.r * m1, C.g * m1, C.b * m1};
          glw[x] = {glw[x].r * m2, glw[x].g * m2, glw[x].b * m2};
        }
      }
    }
  }
}

// The heart's outline strength at (dx, dy) from its centre, on the same geometry the heart itself
// is drawn with, so the reflection and boost line up with it.
float heartOutline(const HeartShape& h, float dx, float dy) {
  float d;
  // A failed distance query means no outline here; the outline peaks where d = 0 and is gone at
  // |d| = 1.8.
  if (!heartDistance(h, dx, dy, d)) return 0.0f;
  return smoothstep(1.0f - std::fabs(d) / 1.8f);
}

// The heart's outline mirrored in the glass, as if the band were a shiny floor under it.
void drawHeartReflection(Canvas& canvas, const HeartShape& shape, const BandRows& band, float cx,
                         float cy, float p, float alpha) {
  int64_t x0, x1;
  // Columns are limited to ±35.824 around the heart; nothing is drawn when that span misses the
  // canvas.
  if (!pixelSpan(cx - 35.824f, cx + 35.824f, canvas.width, x0, x1)) return;
  const int64_t y0 = std::max<int64_t>(band.top, 0);
  const int64_t y1 = std::min<int64_t>(band.bottom, canvas.height);
  const float height = float(band.bottom - band.top);
  const float gain = 0.6f * p + 0.55f;
  for (int64_t r = y0; r < y1; ++r) {
    // a is the depth of the row centre into the band. omega fades from about 1 at the band top to
    // 0.3 at its bottom.
    const float a = float(r - band.top) + 0.5f;
    const float omega = 0.3f + 0.7f * (1.0f - a / height);
    // Samples the heart above the band top, stretched by 1 / 0.6: a row centre 3 pixels deep reads
    // the heart 5 pixels above the top.
    const float mirrored = float(band.top) - a / 0.6f;
    const float dy = mirrored - cy;
    Color* col = canvas.color + uint64_t(r) * canvas.width;
    Color* glw = canvas.glow + uint64_t(r) * canvas.width;
    for (int64_t x = x0; x < x1; ++x) {
      const float o = heartOutline(shape, float(x) - cx, dy);
      if (o <= 0.004f) continue;
      // q adds a whiter core where the outline is strong, over the pink base.
      const float q = 0.5f * (o * o);
      const Color R{o + q, 0.06f * o + 0.62f * q, 0.45f * o + 0.82f * q};
      // Additive in both planes, with weight 0.7 on colour and 0.12 on glow.
      col[x].r += R.r * omega * 0.7f * gain * alpha;
      col[x].g += R.g * omega * 0.7f * gain * alpha;
      col[x].b += R.b * omega * 0.7f * gain * alpha;
      glw[x].r += R.r * omega * 0.12f * gain * alpha;
      glw[x].g += R.g * omega * 0.12f * gain * alpha;
      glw[x].b += R.b * omega * 0.12f * gain * alpha;
    }
  }
}

// Where the heart's outline crosses the band it shines half as bright again.
void boostHeartOutline(Canvas& canvas, const HeartShape& shape, const BandRows& band, float cx,
                       float cy, float p, float alpha) {
  int64_t x0, x1, y0, y1;
  if (!pixelSpan(cx - 32.288f, cx + 32.288f, canvas.width, x0, x1)) return;
  if (!pixelSpan(cy - 32.288f, cy + 32.288f, canvas.height, y0, y1)) return;
  // The heart's box is cut down to the band's rows, so only the part of the outline inside the
  // glass is boosted, and only in the glow plane.
  y0 = std::max<int64_t>(y0, band.top);
  y1 = std::min<int64_t>(y1, band.bottom);
  // Grows with the beat pulse: p = 0 gives 0.7 and p = 1 gives 1.5.
  const float gain = 0.8f * p + 0.7f;
  for (int64_t y = y0; y < y1; ++y) {
    const float dy = float(y) - cy;
    Color* glw = canvas.glow + uint64_t(y) * canvas.width;
    for (int64_t x = x0; x < x1; ++x) {
      const float o = heartOutline(shape, float(x) - cx, dy);
      if (o <= 0.004f) continue;
      const float o2 = o * o;
      // The trailing 1.5 is the "half as bright again".
      glw[x].r += (o + 0.7f * o2) * alpha * gain * 1.05f * 1.5f;
      glw[x].g += (0.06f * o + 0.434f * o2) * alpha * gain * 1.05f * 1.5f;
      glw[x].b += (0.45f * o + 0.574f * o2) * alpha * gain * 1.05f * 1.5f;
    }
  }
}

}  // namespace

// The plasma + heart backdrop goes on underneath (same global time), with roll bars, the
// heart's reflection in the glass band and the fourteen cards of the letter over it.
void renderLoveLetterScroll(Canvas& canvas, float t) {
  const int32_t H = int32_t(canvas.height);
  // b and e are both beat counts from t. b drives the plates and the pulse tick; e drives the
  // letterbox, the roll bars and the heart's fade-in.
  const float b = beats_per_second * t;
  const float e = t / seconds_per_beat;
  const Point2f heart = heartCentre(t, float(canvas.width), float(canvas.height));

  // Plasma must come first: refraction reshapes what it wrote, and the letterbox and roll bars
  // darken the result.
  drawPlasma(canvas, t);
  refractLensesAndRings(canvas, t);
  for (const LogoPlate& plate : plasma_plates) drawLogoPlate(canvas, plate, b);
  drawLetterbox(canvas, e);
  if (e >= 0.0f) drawRollBars(canvas, e);
  setBeatFlash(canvas, t);

  const float clock = loveLetterClock(t);
  // One track offset is shared by the card and the band rows, so the glass band sits under the
  // scrolling text.
  const float track = scrollTrackOffset(H, 40, love_letter_style, clock);
  const LoveLetterSlot slot = loveLetterSlot(clock);
  const LetterCard* card = slot.index >= 0 ? &love_letter_cards[slot.index] : nullptr;
  const bool title = card && (card->title & 1u);
  const float pulse_tick = [&] {
    // 1 on each beat, decaying as a cube: b = 10.5 gives 0.125.
    const float k = 1.0f - (b - std::floor(b));
    return k * k * k;
  }();
  const auto drawCard = [&] {
    drawLetterCard(canvas, *card, 40, love_letter_style, slot.keep_in, slot.keep_out,
                   clock - slot.start, clock, pulse_tick, heart.x, heart.y, track);
  };
  // Band cards go beneath the heart; title cards are drawn at the end, over it.
  if (card && !title) drawCard();

  const float h = loveLetterBandStrength(clock);
  const float p = beatPulse(t);
  // The glass fades in with the heart and scales with the band strength; both must pass small
  // thresholds before any glass work runs.
  const float alpha = smoothstep(e) * h;
  const bool glass = h > 0.002f && alpha > 0.001f;
  const BandRows band = letterBandRows(H, 40, love_letter_style, track);
  const HeartShape shape = heartShape(t, p);
  // The reflection goes first so the heart covers it, and the outline boost goes after so its glow
  // lands on top.
  if (glass) drawHeartReflection(canvas, shape, band, heart.x, heart.y, p, alpha);
  drawHeart(canvas, t, p, smoothstep(e), heart.x, heart.y, 0.0f);
  if (glass) boostHeartOutline(canvas, shape, band, heart.x, heart.y, p, alpha);

  if (title) drawCard();
}
