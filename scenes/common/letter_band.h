#pragma once
// The letter band: a dark glass strip across the screen, lit along its edges and crossed by a
// light sweep, along which a band card's text runs right to left in glowing letters.
#include <cstddef>
#include <cstdint>

#include "engine/canvas.h"
#include "scenes/common/letter_style.h"

// Band letter geometry of a style: height factor g, cell height e, vertical inset f.
struct BandLetterGeometry {
  int32_t g;
  int32_t e;
  int32_t f;
};
BandLetterGeometry bandLetterGeometry(const LetterStyle& style);

// The band's rows [top, bottom) (not clipped to the canvas) and its panel line.
struct BandRows {
  float panel;
  int32_t top;
  int32_t bottom;
};
BandRows letterBandRows(int32_t canvas_height, int32_t area_height, const LetterStyle& style,
                        float track);

// The highlight whose word covers text index i (first in list order), or nullptr.
const HighlightWord* letterHighlight(const LetterCard& card, size_t i);

// 0..1: fades in over the card's first beat and out over its last, unless a neighbouring band
// card keeps it.
float letterBandStrength(const LetterCard& card, bool keep_in, bool keep_out, float local);

// The band branch of drawLetterCard; writes the color and glow planes only.
void drawLetterBand(Canvas& canvas, const LetterCard& card, int32_t area_height,
                    const LetterStyle& style, bool keep_in, bool keep_out, float local,
                    float clock, float pulse, float track);
