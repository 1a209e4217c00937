#pragma once
// A pink panel with a brighter rim and a swaying white S-stroke, laid into the glow plane on
// global beats 640 to 643 and fading as it goes.
#include "engine/canvas.h"

void drawGlowStroke(Canvas& canvas, bool enabled, float beat);
