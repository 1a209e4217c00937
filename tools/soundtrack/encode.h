#pragma once
// MP3 encoding with the exact stream layout the player expects.
#include <cstdint>
#include <string>
#include <vector>

namespace soundtrack {

// 320 kbit/s CBR, 44.1 kHz, plain stereo, no CRC, no tag, no Info frame.
// Returns false with a message in `error` when the encoder refuses.
bool encodeMp3(const float* left, const float* right, int64_t frames,
               std::vector<unsigned char>& out, std::string& error);

}  // namespace soundtrack
