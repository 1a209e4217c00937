/*
 * Renders the ending on three clocks taken from demo time: scene seconds s, ending beats e and
 * global beats gb. Layers go back to front: the digit tunnel or black, then the fading landscape
 * flight, the four logo plates, the heart, the darkening statistics, the ribbon, the credit names
 * and finally a letter card. Each layer checks its own time window.
 */
#include "scenes/closing/ending.h"

#include <algorithm>
#include <cmath>

#include "engine/font.h"
#include "engine/frame_counter.h"
#include "engine/maths.h"
#include "scenes/closing/digit_tunnel.h"
#include "scenes/closing/ending_ribbon.h"
#include "scenes/closing/ending_stats.h"
#include "scenes/closing/landscape.h"
#include "scenes/common/beat_pulse.h"
#include "scenes/common/letter_cards.h"
#include "scenes/common/tunnel_tables.h"
#include "scenes/scenes.h"

const CreditName credit_names[3] = {
    {"VESPRA", {0.35f, 0.85f, 1.0f}, {0.1f, 0.34f, 0.5f}},
    {"TULO", {1.0f, 0.7f, 0.26f}, {0.4f, 0.17f, 0.03f}},
    {"K7Z", {1.0f, 0.48f, 0.84f}, {0.46f, 0.1f, 0.3f}},
};

namespace {

constexpr float left_plate_pulses[] = {656, 664, 668, 672, 673, 674, 675, 676};
constexpr float right_plate_pulses[] = {648, 660, 666, 670, 672, 673, 674, 675, 676};

constexpr LogoPlate endingPlate(std::span<const float> pulses, float y_offset) {
  LogoPlate p;
  p.pulse_beats = pulses;
  p.y_offset = y_offset;
  return p;
}

constexpr LogoPlate sidePlate(std::span<const float> pulses, uint8_t orientation) {
  LogoPlate p = endingPlate(pulses, -13.5f);
  p.scale = 0.95f;
  p.orientation = orientation;
  // Orientation 1 is anchored 4 pixels from the left, any other 4 pixels from the right.
  if (orientation == 1) {
    p.x = 4.0f;
  } else {
    p.right_margin = 4.0f;
  }
  return p;
}

// The heart rests at the centre, then swells and turns white on the three closing hits.
void drawEndingHeart(Canvas& canvas, float t, float gb) {
  const float cx = float(canvas.width) * 0.5f, cy = float(canvas.height) * 0.5f;
  // Between global beats 676 and 688 the flash is still zero, so the heart rests with no pulse.
  if (gb < 676.0f) {
    drawHeart(canvas, t, beatPulse(t), 1.0f, cx, cy, 0.0f);
    return;
  }
  const HeartFlash flash = endingHeartFlash(gb);
  drawHeart(canvas, t, flash.pulse, 1.0f, cx, cy, flash.white);
}

// The backdrop darkens under the statistics: to 16 %, then 42 %, back to full by beat 36.
void drawStatistics(Canvas& canvas, float t, float e) {
  const float z = 0.84f * smoothstep(e / 1.5f);
  const float D = (z + (0.58f - z) * smoothstep((e - 22.5f) / 1.5f)) * (1.0f - smoothstep((e - 34.0f) / 2.0f));
  if (D > 0.001f) {
    for (uint64_t i = 0; i < canvas.pixel_count; ++i) canvas.color[i] = canvas.color[i] * (1.0f - D);
  }
  const bool compact = canvas.width < 205;
  const float beat = t / 0.42857143f;
  // The first six lines fade out over e 11 to 12.2; the seven second lines fade in over 11.5 to 12
  // and out over 23 to 24.5.
  const float alpha1 = 1.0f - smoothstep((e - 11.0f) / 1.1999998f);
  if (alpha1 > 0.001f) drawStatLines(canvas, stat_lines_first, 6, frame_counter, compact, alpha1, e, beat);
  if (e >= 11.5f) {
    const float alpha2 = smoothstep((e - 11.5f) * 2.0f) * (1.0f - smoothstep((e - 23.0f) / 1.5f));
    if (alpha2 > 0.001f) drawStatLines(canvas, stat_lines_second, 7, frame_counter, compact, alpha2, e, beat);
  }
}

void drawCredits(Canvas& canvas, float s) {
  const float cb = (s - 14.7214279f) / 0.42857143f;
  const int32_t index = creditIndex(cb);
  if (index < 0) return;
  // l is the time into this name's 2.33-beat slot.
  const float l = cb - 2.33f * float(index);
  const CreditName& credit = credit_names[index];
  const int32_t W = int32_t(canvas.width), H = int32_t(canvas.height);
  const int32_t scale = creditScale(canvas.width);
  const int32_t length = int32_t(credit.name.size());
  const int32_t w = length == 0 ? 0 : (8 * length - 1) * scale;
  const int32_t x = (W - w) / 2;
  const int32_t y0 = (H - 11 * scale) / 2;
  float y = float(y0), brightness = 1.0f;
  // Over the first 0.65 beats the name rises from the bottom edge (y = H at l = 0) with a cubic
  // ease-out. It then holds while its brightness falls from 1.6 to 1 by l = 1.35, and from 1.7 it
  // leaves above the top with a cubic ease-in over 0.6 beats.
  if (l < 0.65f) {
    const float k = 1.0f - l / 0.65f;
    y = float(H) + float(y0 - H) * (1.0f - k * k * k);
  } else if (l < 1.7f) {
    brightness = 1.0f + 0.6f * (1.0f - std::clamp((l - 0.65f) / 0.7f, 0.0f, 1.0f));
  } else {
    const float k = std::clamp((l - 1.7f) / 0.6f, 0.0f, 1.0f);
    y = float(y0) + (float(-11 * scale) - float(y0)) * (k * k * k);
  }
  // The highlight swings by 0.32 with a two-beat period.
  const float p = std::max(0.0f, 1.0f + 0.32f * std::sin(pi * cb));
  drawStyledText(font_8x11, canvas, credit.name, x, int32_t(y), scale, uint32_t(TextStyle::two_tone),
                 credit.color * brightness, credit.glow * brightness, Color{0.96f, 0.98f, 1.0f} * p * brightness,
                 Color{0.11f, 0.13f, 0.17f} * p * brightness);
}

}  // namespace

const LogoPlate ending_plates[4] = {
    endingPlate({}, 20.0f),
    endingPlate({}, -15.0f),
    sidePlate(left_plate_pulses, 1),
    sidePlate(right_plate_pulses, 2),
};

HeartFlash endingHeartFlash(float gb) {
  HeartFlash flash;
  // Each hit already passed gives a decaying spike, and the strongest wins: at gb 688.2, pulse is
  // 2.5 e^-1, about 0.92, and white is e^-1.3, about 0.27.
  for (float k : {688.0f, 689.0f, 690.0f}) {
    if (gb < k) continue;
    flash.pulse = std::max(flash.pulse, std::exp(-5.0f * (gb - k)));
    flash.white = std::max(flash.white, std::exp(-6.5f * (gb - k)));
  }
  flash.pulse = 2.5f * flash.pulse;
  return flash;
}

int32_t creditIndex(float cb) {
  if (!(cb >= 0.0f)) return -1;
  // Each name gets a 2.33-beat slot, there is no fourth slot, and the last 0.03 beats of a slot
  // show nothing: cb 5 gives 2, while cb 4.64 gives -1.
  const float n = std::floor(cb / 2.33f);
  if (n > 2.0f) return -1;
  return cb - 2.33f * n < 2.3f ? int32_t(n) : -1;
}

float endingLandscapeFade(float e) {
  const float fade = 1.0f - smoothstep((e - 18.5f) / 5.5f);
  return e <= 24.0f && fade > 0.001f ? fade : 0.0f;
}

int32_t creditScale(uint32_t width) {
  // Picks the largest scale up to 5 at which every name fits, at 8 columns per letter less one, in
  // the width capped at 177 less 10. At width 177, VESPRA's 47 columns allow 3. The scale never
  // goes below 1.
  const int32_t room = int32_t(std::min<uint32_t>(width, 177)) - 10;
  int32_t scale = 5;
  for (const CreditName& credit : credit_names) {
    scale = std::min(scale, room / (8 * int32_t(credit.name.size()) - 1));
  }
  return std::max(scale, 1);
}

void renderEnding(Canvas& canvas, float t) {
  const float s = t - ending_start;
  const float e = s / 0.42857143f;
  const float gb = t * 2.3333333f;
  const int32_t W = int32_t(canvas.width), H = int32_t(canvas.height);

  buildTunnelTables(W, H);
  setCanvasLook(canvas, 0.72f, 0.92f, 0.32f);
  // buildTunnelTables may not cache every size, so the cached size decides whether the tunnel is
  // drawn.
  if (tunnel_tables.cached_width == W && tunnel_tables.cached_height == H) {
    drawDigitTunnel(canvas, s);
  } else {
    // Too large for the tables: a black backdrop, so nothing of an earlier frame shows through.
    std::fill_n(canvas.color, canvas.pixel_count, Color{});
  }

  const float fade = endingLandscapeFade(e);
  if (fade > 0.0f) {
    // The together scene's beat clock, so the flight goes on where that scene left it.
    const float flight = (t - 264.0f) / 0.42857143f;
    LandscapeParams params;
    fillEndingLandscape(params, flight, fade);
    drawLandscape(canvas, params, flight);
  }

  for (const LogoPlate& plate : ending_plates) drawLogoPlate(canvas, plate, gb);
  drawEndingHeart(canvas, t, gb);
  if (e >= 0.0f && e <= 36.5f) drawStatistics(canvas, t, e);

  const float s2 = s - 10.2857141f;
  // The ribbon starts 10.29 seconds in and stops at ending beat 36.
  if (s2 > 0.0f && e < 36.0f) drawEndingRibbon(canvas, s2);
  drawCredits(canvas, s);

  const float s3 = s - 18.4285717f;
  if (s3 >= 0.0f) {
    const float v = s3 * 140.0f / 60.0f;
    // v counts beats since the letter card's start; the card is drawn for 18 of them.
    const float track = scrollTrackOffset(H, 0, ending_letter_style, v);
    if (v < 18.0f) {
      // k falls as the cube of the time left in the current global beat, from 1 at each beat.
      const float k = 1.0f - (gb - std::floor(gb));
      drawLetterCard(canvas, ending_letter_card, 0, ending_letter_style, false, false, v, v, k * k * k,
                     float(W) * 0.5f, float(H) * 0.5f, track);
    }
  }
}
