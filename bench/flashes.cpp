/*
 * Turns presented pictures into flash counts. relativeLuminance converts each pixel to
 * linear-light luminance through a 256-entry table built on first use. flashChange reduces two
 * consecutive luminance planes to +1, -1 or 0. mostFlashes slides a frame window over those
 * per-frame changes and returns the busiest stretch.
 */
#include "bench/flashes.h"

#include <algorithm>
#include <cmath>

namespace {

float linear(uint8_t v) {
  const float c = float(v) / 255.0f;
  // sRGB decoding: values up to 0.04045 lie on the linear segment, so 10/255 ≈ 0.039 gives 0.0030,
  // while 128 goes through the power curve to about 0.216.
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Flashes among changes[first, last): every change of direction starts a new run, and two opposing
// runs make one flash.
int flashesIn(const std::vector<int>& changes, size_t first, size_t last) {
  int runs = 0, direction = 0;
  for (size_t i = first; i < last; ++i) {
    if (changes[i] == 0 || changes[i] == direction) continue;
    direction = changes[i];
    ++runs;
  }
  // Repeats of a direction are skipped, so +1,+1,-1,+1 makes three runs and one flash; the integer
  // division drops an unpaired run.
  return runs / 2;
}

}  // namespace

void relativeLuminance(const Surface& s, std::vector<float>& out) {
  static float table[256];
  static bool ready = false;
  if (!ready) {
    for (int v = 0; v < 256; ++v) table[v] = linear(uint8_t(v));
    ready = true;
  }
  out.resize(s.width * s.height);
  for (uint64_t i = 0; i < out.size(); ++i) {
    const Rgb8 p = s.rgb[i];
    out[i] = 0.2126f * table[p.r] + 0.7152f * table[p.g] + 0.0722f * table[p.b];
  }
}

int flashChange(const std::vector<float>& before, const std::vector<float>& after) {
  const size_t n = std::min(before.size(), after.size());
  if (n == 0) return 0;
  size_t up = 0, down = 0;
  for (size_t i = 0; i < n; ++i) {
    const float a = before[i], b = after[i];
    // A pixel whose darker value is at or above the limit is bright both times and never counts.
    if (std::min(a, b) >= flash_dark_limit) continue;
    if (b - a >= flash_step) ++up;
    else if (a - b >= flash_step) ++down;
  }
  const double rise = double(up) / double(n), fall = double(down) / double(n);
  if (rise < flash_area && fall < flash_area) return 0;
  // When both shares pass, a tie goes to brightening.
  return rise >= fall ? 1 : -1;
}

int mostFlashes(const std::vector<uint32_t>& frames, const std::vector<int>& changes, uint32_t window) {
  int most = 0;
  size_t last = 0;
  for (size_t first = 0; first < frames.size(); ++first) {
    // last only moves forward, because the window end cannot shrink as first grows.
    last = std::max(last, first);
    while (last < frames.size() && frames[last] < frames[first] + window) ++last;
    most = std::max(most, flashesIn(changes, first, last));
  }
  return most;
}
