/*
 * Renders the together scene: clears the colour plane, sets the look, then layers the landscape,
 * the voxel logo, the ribbon scroll and the glow stroke, each drawn over the last.
 */
#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/canvas.h"
#include "engine/glyph_set.h"
#include "engine/maths.h"
#include "engine/pictures.h"
#include "scenes/closing/glow_stroke.h"
#include "scenes/closing/landscape.h"
#include "scenes/closing/scroll_ribbon.h"
#include "scenes/closing/voxel_cubes.h"
#include "scenes/scenes.h"

namespace {

constexpr std::string_view together_scroll_text =
    "           TAKE ONE PIXEL HOME. IT WILL KEEP GLOWING!                        ";
static_assert(together_scroll_text.size() == 77);

}  // namespace

void renderTogether(Canvas& canvas, float t) {
  const float s = t - 264.0f;
  const float B = s / seconds_per_beat;
  std::fill_n(canvas.color, canvas.pixel_count, Color{});
  setCanvasLook(canvas, 0.74f, 0.94f, 0.26f);

  LandscapeParams params;
  fillTogetherLandscape(params, B);
  drawLandscape(canvas, params, B);

  // k ramps from 0 at beat 26 to 1 at beat 28, turning the cubes pink and widening their scatter.
  const float k = smoothstep((B - 26.0f) / 2.0f);
  drawVoxelCubes(canvas, voxel_logo, B, k);

  if (s > 0.0f) drawScrollRibbon(canvas, glyph_sets[glyph_set_quinque], together_scroll_text, s, B);

  drawGlowStroke(canvas, true, t / seconds_per_beat);
}
