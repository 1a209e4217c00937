#pragma once
// Letter cards: timed lines of text laid over a scene. A title card slides a word or two across
// the middle of the screen and tints it pink; a band card runs its line along a glass band that
// glides up and down on a keyframe track. The love-letter scroll and the ending show them, and
// the how-we-dream poem keeps its lines in the same record.
#include <cstdint>
#include <string_view>

#include "engine/canvas.h"
#include "engine/color.h"
#include "engine/font.h"
#include "scenes/common/letter_style.h"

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
