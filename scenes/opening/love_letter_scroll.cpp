#include "scenes/opening/love_letter_scroll.h"

#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "scenes/opening/letter_band.h"
#include "scenes/scenes.h"

namespace {

constexpr float love_letter_keys[29] = {1.0f,   1.0f,   1.0f,   1.0f, 1.0f, 0.0f, 0.0f, 0.333f,
                                        0.333f, 0.333f, 0.666f, 0.666f, 1.0f, 1.0f, 0.6f, 0.6f,
                                        1.0f,   1.0f,   1.0f,   1.0f, 1.0f, 0.7f, 0.6f, 0.5f,
                                        0.4f,   0.3f,   0.2f,   0.1f, 0.5f};

constexpr Color neon_pink_a{0.95f, 0.07f, 0.52f};
constexpr Color neon_pink_b{1.0f, 0.5f, 0.82f};

const HighlightWord neon_and_gratitude[2] = {
    {.word = "NEON", .color_a = neon_pink_a, .color_b = neon_pink_b, .intensity = 1.15f,
     .own_colors = 1, .heart_glow = 1.0f},
    {.word = "GRATITUDE", .color_a = neon_pink_a, .color_b = neon_pink_b, .intensity = 1.15f,
     .own_colors = 1, .heart_glow = 0.0f},
};

constexpr LetterCard band(std::string_view text, float duration) {
  return {.text = text, .duration = duration};
}

constexpr LetterCard titleCard(std::string_view text, float duration, uint8_t style,
                               uint8_t hearts) {
  return {.text = text, .duration = duration, .title = 1, .hearts = hearts, .title_style = style,
          .has_title_style = 1};
}

}  // namespace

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

float loveLetterClock(float t) { return std::max(t - 12.0f, 0.0f) * 140.0f / 60.0f; }

LoveLetterSlot loveLetterSlot(float clock) {
  float start = 0.0f;
  for (uint32_t i = 0; i < love_letter_card_count; ++i) {
    const float end = start + love_letter_cards[i].duration;
    if (clock < end) {
      LoveLetterSlot slot;
      slot.index = int32_t(i);
      slot.start = start;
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
  if (slot.index < 0 || (love_letter_style.kind & 7u) == 0) return 0.0f;
  const LetterCard& card = love_letter_cards[slot.index];
  if (card.title & 1u) return 0.0f;
  return letterBandStrength(card, slot.keep_in, slot.keep_out, clock - slot.start);
}

// Not drawn yet: a black frame.
void renderLoveLetterScroll(Canvas& canvas, float) {
  std::fill_n(canvas.color, canvas.pixel_count, Color{});
}
