// miniaudio's implementation, compiled once; its own warnings are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#define MINIAUDIO_IMPLEMENTATION
#include "player/audio/miniaudio_setup.h"
#pragma GCC diagnostic pop
