#pragma once
#include <cstdint>

// Frames rendered so far in this run, counted before each renderFrame in every mode; main thread only.
extern uint64_t frame_counter;
