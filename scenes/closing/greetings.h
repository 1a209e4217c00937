#pragma once
// The day's greetings: nine groups of names in the 8 x 8 font, one name per row, painted with a
// chrome gradient. Rows type themselves in behind a block cursor, a slanted highlight sweeps the
// block, glints sparkle on bright letters, and at the end the letters burst out from the centre.
// Letters and cursors are max-blended (they never darken the flight behind them), glints added.
#include <cstdint>

#include "assets/greeting_tables.h"
#include "engine/canvas.h"

// How n rows of scale s stack into at most 56 pixels: 2-pixel gaps while they fit, then smaller
// gaps, then no gaps and a smaller scale.
struct GreetingStack {
  float scale;
  float gap;
  float height;  // the block: 8 n scale + (n - 1) gap
};
GreetingStack greetingStack(uint32_t n, float s);

// +1: row types from the left, -1: from the right. group counts from 1.
int32_t greetingTypingSign(uint32_t group, uint32_t row, uint32_t rows);

// Where a letter pixel centred at (px, py) flies on the way out, for a scatter of 30 e^2.
struct ScatterStep {
  float x, y;
};
ScatterStep greetingScatter(float px, float py, float width, float height, float scatter);

void drawGreetings(Canvas& canvas, float b, float day);
