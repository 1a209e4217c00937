#pragma once
// The deep's five text cards: two lines each of squat block letters, fading in and out, with a
// band of light running up the first line and down the second.
#include <cstdint>
#include <string_view>

#include "engine/canvas.h"
#include "engine/font.h"

struct DeepCard {
  std::string_view line1;
  std::string_view line2;
  std::string_view accent;  // drawn after line2 and a blank in colours of its own; mostly empty
  float late = 0;           // beats by which the closing light band starts earlier
  float beats = 0;          // the card's length
  Color color;
  Color glow;
  Color accent_color;
  Color accent_glow;
  uint32_t max_scale = 3;
};

constexpr int deep_card_count = 5;
extern const DeepCard deep_cards[deep_card_count];

struct BlockGlyphStyle {
  float base = 0;    // row brightness outside the light band
  float whiten = 0;  // how far the band moves colours toward white
  bool blend = false;  // blend into the picture, or overwrite it
};

// Glyph ch of font with its top-left corner at (x, y), each bit a block_w x block_h block,
// clipped; the light band sits on the glyph-row fraction sweep. Sets the mask under the blocks.
void drawBlockGlyph(Canvas& canvas, const Font& font, uint8_t ch, int32_t x, int32_t y, int32_t block_w,
                    int32_t block_h, float alpha, float sweep, Color color, Color glow, BlockGlyphStyle style);

// The card shown at scene beat b (index -1 for none) with its fade and the closing band's q.
struct DeepCardShown {
  int index = -1;
  float alpha = 0, q = 0;
};
DeepCardShown deepCardAt(float b);

// Where a line of chars characters goes on a canvas width wide.
struct DeepCardLine {
  int32_t scale = 1;
  int32_t x = 0;
};
DeepCardLine deepCardLine(int32_t chars, int32_t width);
// The first line's top row; the second is 14 rows below.
int32_t deepCardTop(int32_t height);
// Characters of a card's line (1 or 2), with the accent and its blank on line 2.
int32_t deepCardChars(const DeepCard& card, int line);

// The card step of the deep at scene beat b.
void drawDeepCards(Canvas& canvas, float b);
