/*
 * Returns the colour at p from stops in rising position, blending linearly between the first stop
 * at or above p and the one before it.
 */
#include "scenes/middle/color_ramp.h"

#include "engine/maths.h"

Color rampColor(const ColorRamp& ramp, float p) {
  for (size_t k = 0; k < ramp.size(); ++k) {
    if (!(ramp[k].position >= p)) continue;
    if (k == 0) return ramp[0].color;
    const RampStop& lo = ramp[k - 1];
    const RampStop& hi = ramp[k];
    const float span = hi.position - lo.position;
    if (span <= 1e-6f) return hi.color;
    return lo.color + (hi.color - lo.color) * ((p - lo.position) / span);
  }
  return ramp.back().color;
}
