#pragma once
// The arrangement: every section of the track, written into the Mix on the beat grid.
#include "tools/soundtrack/mix.h"

namespace soundtrack {

void writeScore(Mix& mix);

// Master gain by beat: 1 while playing, 0 in the hard stops and after the last chord.
float masterLevel(double beat);

}  // namespace soundtrack
