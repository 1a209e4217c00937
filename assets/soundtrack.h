#pragma once
// The built-in soundtrack: an MP3 stream embedded by assets/soundtrack.S.
#include <cstdint>

extern "C" {
extern const unsigned char soundtrack_mp3[];
extern const uint64_t soundtrack_mp3_size;
}
