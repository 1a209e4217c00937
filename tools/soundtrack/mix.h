#pragma once
// The buses the score writes into, in music time (sample 0 = beat 0 of the decoded track).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace soundtrack {

struct Mix {
  int64_t length = 0;
  std::vector<float> drum_l, drum_r;    // percussion and hits: never ducked
  std::vector<float> music_l, music_r;  // bass, pads, leads: ducked under the kick
  std::vector<float> reverb_send;       // mono sends, processed once at the end
  std::vector<float> delay_send;
  std::vector<int64_t> kicks;  // kick onsets, for the ducking
  std::vector<float> kick_depth;

  explicit Mix(int64_t frames);
};

}  // namespace soundtrack
