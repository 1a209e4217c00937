#pragma once
// Send effects and the sidechain ducking, applied once after the score is written.
#include "tools/soundtrack/mix.h"

namespace soundtrack {

void applyReverb(Mix& mix);
// Ping-pong echo of a dotted eighth.
void applyEcho(Mix& mix);
// Pulls the music bus down under every kick and hit so the low end stays clear.
void applyDucking(Mix& mix);

}  // namespace soundtrack
