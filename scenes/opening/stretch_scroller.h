#pragma once
// The raster bars scroller: one line of "c64" letters at twice their size, moving right to left in
// eased beat steps over a dark band, glyph rows stretching in a travelling wave, every stroke
// outlined in a running rainbow over fixed colour bands. A function of P (beats) and g (seconds).
#include "engine/canvas.h"

void drawStretchScroller(Canvas& canvas, float P, float g);
