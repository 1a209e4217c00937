#pragma once
// The arrangement: every section of the track, written into the Mix on the beat grid.
#include "tools/soundtrack/mix.h"

namespace soundtrack {

void writeScore(Mix& mix);

// Where the last sound has died away, in beats; the master fades to silence by then.
constexpr double kFadeStartBeat = 696.5;
constexpr double kSilentBeat = 698.6;

}  // namespace soundtrack
