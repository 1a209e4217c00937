#pragma once
// The beat grid of the track and the length of the encoder input.
#include <cstdint>

namespace soundtrack {

constexpr int32_t kSampleRate = 44100;
constexpr double kBpm = 140.0;
// 44100 * 60 / 140: every beat starts on a whole sample.
constexpr int64_t kBeatSamples = 18900;
// LAME plus a decoder without gapless information delay the music by this many samples;
// the synthesis runs that much ahead so decoded beats land on the grid.
constexpr int64_t kCodecDelay = 1105;
// 13,231,296 ... 13,231,872 input frames all encode to exactly 11,487 MP3 frames; take the middle.
constexpr int64_t kInputFrames = 13231584;
// Music time covered by the render: the delayed start plus every encoded sample.
constexpr int64_t kMusicFrames = kInputFrames + kCodecDelay;

constexpr int64_t beatSample(double beat) {
  return static_cast<int64_t>(beat * static_cast<double>(kBeatSamples) + 0.5);
}
constexpr double sampleBeat(int64_t sample) {
  return static_cast<double>(sample) / static_cast<double>(kBeatSamples);
}

}  // namespace soundtrack
