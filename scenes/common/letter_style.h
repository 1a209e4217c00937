#pragma once
// The records of letter cards: a card's text, font, timing and colours, the highlighted words of
// a band card, and the style that all cards of one scene share. Both the cards (title cards) and
// the letter band (band cards) draw from them.
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/color.h"
#include "engine/font.h"

// A word of a band card drawn in colours of its own.
struct HighlightWord {
  std::string_view word;
  Color color_a{};
  Color color_b{};
  float intensity = 1.0f;
  uint8_t own_colors = 0;  // use this record's colours and intensity
  float heart_glow = 0.0f;  // strength of the heart-coloured glow on the word's letters
};

// Static; never freed.
struct LetterCard {
  std::string_view text;
  const Font* font = nullptr;  // nullptr: the small 5x7 font
  std::span<const HighlightWord> highlights{};
  float duration = 0.0f;  // beats
  Color color_a{};  // own band text colours, with own_colors
  Color color_b{};
  float intensity = 1.0f;
  uint8_t own_colors = 0;
  uint8_t title = 0;  // bit 0: title card, else band card
  uint8_t hearts = 0;  // a title card bursts small hearts around the big one as its hold begins
  uint8_t title_style = 0;  // 0 wavy, 1 neon, 2 or 3 stencil
  uint8_t has_title_style = 0;  // clear: the style's default_title_style applies
};

// Shared by all cards of a scene.
struct LetterStyle {
  std::span<const float> keys;  // band positions, 0 top of the zone, 1 bottom; may be empty
  float stencil_glow;
  float band_glow_keep;
  float track_period;
  float wave_amp;
  float key_step;
  float ease_beats;
  float track_start;
  float ease_power;
  float overshoot;
  int32_t zone_height;
  float zone_margin;
  float ink_dim;
  float glow_gain;
  float stencil_gain;
  float heart_glow_gain;
  float track_amp;
  int32_t band_margin;
  float band_color_keep;
  float heart_tint_gain;
  float edge_light;
  float edge_glow;
  float sweep_period;
  float sweep_width;
  float heart_tint;
  float neon_gain;
  float hue_follow;
  float glyph_scale;
  uint8_t default_title_style;
  uint8_t band_on;
  uint8_t kind;     // low 3 bits; 5 is the glass band
  uint8_t compact;  // bit 0
};
