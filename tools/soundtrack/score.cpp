#include "tools/soundtrack/score.h"

#include <algorithm>

#include "tools/soundtrack/instruments.h"

namespace soundtrack {
namespace {

float openFilter(double) { return 2400.0f; }

const double kChords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 55, 64}, {55, 59, 62}};
const double kRoots[4] = {45, 41, 48, 43};

void padBed(Mix& mix, double from, double to) {
  for (double b = from; b < to; b += 8.0) {
    int c = static_cast<int>(b / 8.0) % 4;
    pad(mix, b, std::min(8.0, to - b), kChords[c], 3, 1.0f, openFilter);
  }
}

void groove(Mix& mix, double from, double to, bool odd_only) {
  for (double b = from; b < to; b += 1.0) {
    int beat = static_cast<int>(b);
    if (!odd_only || (beat & 1)) kick(mix, b, 1.0f);
    hat(mix, b + 0.5, 0.7f, false);
    int c = static_cast<int>(b / 8.0) % 4;
    bass(mix, b + 0.5, 0.45, kRoots[c], 0.9f, 300.0f, 3.0f);
  }
}

}  // namespace

void writeScore(Mix& mix) {
  padBed(mix, 0.0, 692.0);
  hit(mix, 8.0, 0.5f);
  hit(mix, 12.0, 1.0f);
  riser(mix, 14.0, 16.0, 0.8f);
  for (int b = 17; b < 32; b += 2) kick(mix, b, 0.4f + 0.04f * static_cast<float>(b - 17));
  groove(mix, 32.0, 64.0, true);
  for (double b : {88.0, 96.0, 104.0, 108.0, 112.0, 114.0, 116.0, 118.0, 120.0, 120.8, 121.6,
                   122.4, 123.2, 124.0, 130.0, 131.0})
    hit(mix, b, 0.9f);
  groove(mix, 133.0, 148.0, true);
  groove(mix, 162.0, 182.0, false);
  groove(mix, 190.0, 228.0, false);
  groove(mix, 292.0, 354.0, false);
  groove(mix, 616.0, 642.0, false);
  for (double b : {688.0, 689.0, 690.0}) hit(mix, b, 1.0f);
}

}  // namespace soundtrack
