#pragma once
// Timed one-line captions in the 8 x 8 font: each fades in, rises a few pixels, dims a box behind
// itself and fades out; painted solid, with a sliding chrome gradient, or with one letter swapped
// in at a set beat; optionally with a blinking block cursor. Also the gradient lookup that the
// greetings share.
#include "assets/caption_tables.h"
#include "engine/canvas.h"

// The colour at v: below the second stop on the line through the first two (extended, not
// clamped), above the last stop the last colour; a segment shorter than 1e-6 gives its upper stop.
Color gradientColor(Gradient stops, float v);

// Whether card's cursor shows at scene beat b (its life and its blink).
bool captionCursorShown(const CaptionCard& card, float b);

void drawCaptionCard(Canvas& canvas, const CaptionCard& card, float b);
