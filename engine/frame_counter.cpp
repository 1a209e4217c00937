/*
 * Holds the one definition of the shared frame count, starting at zero.
 */
#include "engine/frame_counter.h"

uint64_t frame_counter = 0;
