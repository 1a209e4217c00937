#pragma once
// The master stage: sum the buses, fade the end, set the loudness and keep every peak in bounds.
#include <vector>

#include "tools/soundtrack/mix.h"

namespace soundtrack {

struct Master {
  std::vector<float> left, right;
  double loudness_lufs = 0.0;
  float peak = 0.0f;
};

// Integrated loudness with K-weighting and the two gates (absolute -70, relative -10).
double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right);

// Consumes the mix's buses; `level` (gain by beat) carves the stops and the closing fade.
Master masterMix(Mix& mix, double target_lufs, float ceiling, float (*level)(double beat));

}  // namespace soundtrack
