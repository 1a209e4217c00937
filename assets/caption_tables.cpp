/*
 * Defines the ice-rose gradient and builds the five caption cards at compile time. card fills the
 * fields every caption shares, and chrome adds a gradient band that slides over time. withCursor
 * and withSwap then add a blinking cursor or a replacement text to a finished card.
 */
#include "assets/caption_tables.h"

// Stops 0..0.49 match the ice ramp, both 0.5 stops are white, and the rose half starts at 0.51, so
// the hue switches sharply below the white line.
const GradientStop gradient_ice_rose[14] = {
    {0.0f, 0.18f, 0.15f, 0.42f}, {0.11f, 0.3f, 0.27f, 0.6f},  {0.26f, 0.34f, 0.53f, 0.77f},
    {0.37f, 0.42f, 0.78f, 0.84f}, {0.46f, 0.5f, 0.86f, 0.92f}, {0.49f, 0.68f, 0.94f, 1.0f},
    {0.5f, 1.0f, 1.0f, 1.0f},    {0.5f, 1.0f, 1.0f, 1.0f},    {0.51f, 1.0f, 0.62f, 0.85f},
    {0.54f, 0.97f, 0.46f, 0.73f}, {0.63f, 0.9f, 0.41f, 0.69f}, {0.74f, 0.62f, 0.3f, 0.62f},
    {0.89f, 0.4f, 0.22f, 0.55f},  {1.0f, 0.25f, 0.13f, 0.38f},
};

namespace {

constexpr Color ice{0.72f, 0.9f, 1.0f};
constexpr Color ice_glow{0.1f, 0.2f, 0.28f};
constexpr Color rose_glow{0.3f, 0.05f, 0.16f};

// Fields not named are zero or empty.
constexpr CaptionCard card(std::string_view text, float start, float duration, float y, Color color, Color glow) {
  // Designated initialisers must follow CaptionCard's field order, so reordering the struct's
  // fields breaks this return.
  return {.text = text,
          .font = &font_8x8,
          .start_beat = start,
          .duration = duration,
          .x_anchor = 0.5f,
          .y_anchor = y,
          .color = color,
          .glow_color = glow,
          .lift = 3.0f,
          .backdrop_keep = 0.55f,
          .scale = 1};
}

constexpr CaptionCard plain(std::string_view text, float start, float duration, float y, Color color, Color glow) {
  return card(text, start, duration, y, color, glow);
}

// The first three slide one gradient band over time.
constexpr CaptionCard chrome(std::string_view text, float start, float duration, float y, Color color,
                             Color glow) {
  CaptionCard c = card(text, start, duration, y, color, glow);
  c.gradient = gradient_ice_rose;
  c.gradient_top = 0.34f;
  c.gradient_bottom = 0.645f;
  c.gradient_scale = 0.8f;
  c.gradient_glow = 0.26f;
  // The offset moves from 0.29 at beat 48 to -0.29 at beat 55. All three chrome captions (starting
  // at 47, 49 and 51) are on screen over that whole span.
  c.shift_from = 0.29f;
  c.shift_to = -0.29f;
  c.shift_start = 48.0f;
  c.shift_end = 55.0f;
  c.gradient_on = true;
  return c;
}

constexpr CaptionCard withCursor(CaptionCard c) {
  // The cursor blinks from beat 52 until 58, which is when the third caption (started at 51 for 7
  // beats) ends. It uses a 1-beat period with duty 0.5.
  c.cursor_from = 52.0f;
  c.cursor_until = 58.0f;
  c.cursor_period = 1.0f;
  c.cursor_duty = 0.5f;
  c.cursor_color = {0.53f, 0.49f, 0.8f};
  c.cursor_glow = 0.13f;
  c.cursor_offset = 0.0f;
  c.has_cursor = 1;
  return c;
}

constexpr CaptionCard withSwap(CaptionCard c, std::string_view alt, uint64_t index, float beat) {
  c.alt_text = alt;
  c.swap_index = index;
  c.swap_beat = beat;
  return c;
}

}  // namespace

// COME WITH US becomes CODE WITH US at beat 87. Index 2 is the M that turns into D.
const CaptionCard caption_cards[caption_count] = {
    chrome("GREETZ TO EVERY HUMAN", 47.0f, 8.0f, 0.34f, ice, ice_glow),
    chrome("WHO EVER MADE", 49.0f, 7.5f, 0.45f, ice, ice_glow),
    withCursor(chrome("A MACHINE SING", 51.0f, 7.0f, 0.56f, {1.0f, 0.55f, 0.8f}, rose_glow)),
    plain("SO MUCH SKY", 83.0f, 5.2f, 0.14f, ice, ice_glow),
    withSwap(plain("COME WITH US", 85.0f, 5.0f, 0.635f, {1.0f, 0.16f, 0.54f}, rose_glow), "CODE WITH US", 2, 87.0f),
};
