#pragma once
// Letter cards: timed lines of text laid over a scene. A title card slides a word or two across
// the middle of the screen and tints it pink; a band card runs its line along a glass band that
// glides up and down on a keyframe track. The love-letter scroll and the ending show them, and
// the how-we-dream poem keeps its lines in the same record.
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/canvas.h"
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

// The ending's card and style (the love letter keeps its own beside its scene).
extern const LetterCard ending_letter_card;
extern const LetterStyle ending_letter_style;

// Vertical offset in rows of the band from the area's text line at card clock `beats`;
// area_height 0 means the canvas height.
float scrollTrackOffset(int32_t canvas_height, int32_t area_height, const LetterStyle& style,
                        float beats);

// Draws a title card, or a band card through the letter band. keep_in / keep_out: the card
// before / after is a band card too, so the band does not fade between them. local: beats since
// the card began; clock: text-clock beats; (heart_x, heart_y): where the heart burst centres.
// Title cards set the Canvas's fade and fade colour during their hold.
void drawLetterCard(Canvas& canvas, const LetterCard& card, int32_t area_height,
                    const LetterStyle& style, bool keep_in, bool keep_out, float local,
                    float clock, float pulse, float heart_x, float heart_y, float track);

// Text on a sine wave, each glyph in a dark box; font nullptr draws the small 5x7 font.
void drawWavyText(Canvas& canvas, std::string_view text, uint32_t length, int32_t scale, float x,
                  float y, float amp, float t, Color color, Color glow, const Font* font);

// Scale (1 to 3) a title card's text takes on this canvas, and its width at that scale.
struct TitleMetrics {
  int32_t scale;
  int32_t width;
};
TitleMetrics titleMetrics(const LetterCard& card, uint32_t canvas_width);
