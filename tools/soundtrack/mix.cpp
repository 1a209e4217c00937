/*
 * Allocates each of the six sample buses at the given frame count, zero-filled; the kick lists
 * start empty.
 */
#include "tools/soundtrack/mix.h"

namespace soundtrack {

// length keeps the signed frame count that masterMix loops over.
Mix::Mix(int64_t frames)
    : length(frames),
      drum_l(static_cast<size_t>(frames)),
      drum_r(static_cast<size_t>(frames)),
      music_l(static_cast<size_t>(frames)),
      music_r(static_cast<size_t>(frames)),
      reverb_send(static_cast<size_t>(frames)),
      delay_send(static_cast<size_t>(frames)) {}

}  // namespace soundtrack
