/*
 * Adds three passes to the mix after the score is written: a stereo reverb fed from reverb_send, a
 * cross-feeding echo fed from delay_send, and a gain dip on the music bus after each entry in
 * kicks. Reverb and echo add their output to music_l and music_r only; ducking only scales them.
 * All state is local, so each call starts from silence.
 */
#include "tools/soundtrack/effects.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "tools/soundtrack/timing.h"

namespace soundtrack {
namespace {

// Feedback delay with a one-pole lowpass in its loop: store takes 1 - damp of each new output, so
// with damp 0.25 it keeps 75% of the new sample and highs die faster than lows on every trip.
struct Comb {
  std::vector<float> line;
  size_t pos = 0;
  float store = 0.0f;
  explicit Comb(size_t n) : line(n) {}
  float process(float in, float feedback, float damp) {
    float out = line[pos];
    store = out * (1.0f - damp) + store * damp;
    line[pos] = in + store * feedback;
    if (++pos == line.size()) pos = 0;
    return out;
  }
};

struct Allpass {
  std::vector<float> line;
  size_t pos = 0;
  explicit Allpass(size_t n) : line(n) {}
  float process(float in) {
    float buffered = line[pos];
    float out = buffered - in;
    line[pos] = in + buffered * 0.5f;
    if (++pos == line.size()) pos = 0;
    return out;
  }
};

// A classic eight-comb, four-allpass hall per side; the right side is slightly longer to
// decorrelate.
struct ReverbSide {
  std::vector<Comb> combs;
  std::vector<Allpass> passes;
  explicit ReverbSide(size_t spread) {
    for (size_t n : {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617})
      combs.emplace_back(n + spread);
    for (size_t n : {556, 441, 341, 225}) passes.emplace_back(n + spread);
  }
  float process(float in) {
    float sum = 0.0f;
    for (Comb& c : combs) sum += c.process(in, 0.86f, 0.25f);
    for (Allpass& a : passes) sum = a.process(sum);
    return sum;
  }
};

}  // namespace

// The input is scaled by 0.03 because each side sums eight combs running at 0.86 feedback before
// its allpasses.
void applyReverb(Mix& mix) {
  ReverbSide left(0), right(23);
  for (int64_t n = 0; n < mix.length; ++n) {
    float in = mix.reverb_send[n] * 0.03f;
    mix.music_l[n] += left.process(in);
    mix.music_r[n] += right.process(in);
  }
}

void applyEcho(Mix& mix) {
  const size_t delay = static_cast<size_t>(kBeatSamples * 3 / 4);
  std::vector<float> line_l(delay), line_r(delay);
  size_t pos = 0;
  float damp = 0.0f;
  for (int64_t n = 0; n < mix.length; ++n) {
    float yl = line_l[pos], yr = line_r[pos];
    // Each repeat loses its top end, like tape.
    damp += (yr - damp) * 0.35f;
    // The left line takes the send plus the damped right output, and the right line takes the left
    // output, so repeats alternate between the sides.
    line_l[pos] = mix.delay_send[n] + damp * 0.42f;
    line_r[pos] = yl;
    if (++pos == delay) pos = 0;
    mix.music_l[n] += yl * 0.8f;
    mix.music_r[n] += yr * 0.8f;
  }
}

void applyDucking(Mix& mix) {
  const int64_t len = static_cast<int64_t>(0.45 * kSampleRate);
  for (size_t k = 0; k < mix.kicks.size(); ++k) {
    int64_t start = mix.kicks[k];
    double depth = mix.kick_depth[k];
    for (int64_t i = 0; i < len && start + i < mix.length; ++i) {
      double t = static_cast<double>(i) / kSampleRate;
      // Example: 0.1 s after a kick, shape = 1 × e^-1 × (1 - 0.1/0.45) ≈ 0.29, so depth 0.8 gives
      // gain ≈ 0.77; the last factor falls to zero at the end of the 0.45 s window, and
      // overlapping kicks multiply their gains.
      double shape = std::min(1.0, t / 0.003) * std::exp(-t / 0.1) *
                     (1.0 - static_cast<double>(i) / static_cast<double>(len));
      float g = static_cast<float>(1.0 - depth * shape);
      mix.music_l[start + i] *= g;
      mix.music_r[start + i] *= g;
    }
  }
}

}  // namespace soundtrack
