#include <algorithm>

#include "scenes/scenes.h"

// Not drawn yet: a black frame.
void renderEnding(Canvas& canvas, float) {
  std::fill_n(canvas.color, canvas.pixel_count, Color{});
}
