#include "tools/soundtrack/master.h"

#include <algorithm>
#include <cmath>

#include "tools/soundtrack/dsp.h"
#include "tools/soundtrack/timing.h"

namespace soundtrack {
namespace {

struct Biquad {
  double b0, b1, b2, a1, a2;
  double z1 = 0.0, z2 = 0.0;
  double process(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// The two K-weighting stages, derived for any sample rate.
Biquad shelfStage(double rate) {
  const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
  double k = std::tan(kPi * f0 / rate);
  double vh = std::pow(10.0, gain_db / 20.0);
  double vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / q + k * k;
  return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
          2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad highPassStage(double rate) {
  const double f0 = 38.13547087602444, q = 0.5003270373238773;
  double k = std::tan(kPi * f0 / rate);
  double a0 = 1.0 + k / q + k * k;
  return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// Keeps every sample of (left, right) * gain * envelope within the ceiling: the gain reduction
// is the running minimum over a short look-ahead, smoothed, then released slowly.
void limit(const std::vector<float>& in_l, const std::vector<float>& in_r, float gain,
           float ceiling, std::vector<float>& out_l, std::vector<float>& out_r) {
  const size_t n = in_l.size();
  constexpr size_t reach = 64;
  std::vector<float> need(n);
  for (size_t i = 0; i < n; ++i) {
    float a = std::max(std::fabs(in_l[i]), std::fabs(in_r[i])) * gain;
    need[i] = a > ceiling ? ceiling / a : 1.0f;
  }
  // Sliding minimum over [i - reach, i + reach] with a monotonic queue.
  std::vector<float> low(n);
  std::vector<size_t> queue(n + 1);
  size_t head = 0, tail = 0;
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t upto = std::min(n - 1, i + reach);
    while (next <= upto) {
      while (tail > head && need[queue[tail - 1]] >= need[next]) --tail;
      queue[tail++] = next++;
    }
    while (queue[head] + reach < i) ++head;
    low[i] = need[queue[head]];
  }
  // Box average over half the reach: every term's window still holds sample i.
  constexpr size_t half = reach / 2;
  double sum = 0.0;
  std::vector<float> smooth(n);
  for (size_t i = 0; i < n + half; ++i) {
    if (i < n) sum += low[i];
    if (i >= 2 * half + 1) sum -= low[i - 2 * half - 1];
    if (i >= half) {
      size_t c = i - half;
      size_t first = c >= half ? c - half : 0;
      size_t last = std::min(n - 1, c + half);
      smooth[c] = static_cast<float>(sum / static_cast<double>(last - first + 1));
    }
  }
  const float release = static_cast<float>(1.0 - std::exp(-1.0 / (0.08 * kSampleRate)));
  float held = 1.0f;
  out_l.resize(n);
  out_r.resize(n);
  for (size_t i = 0; i < n; ++i) {
    held = std::min(smooth[i], held + (1.0f - held) * release);
    float g = gain * held;
    out_l[i] = in_l[i] * g;
    out_r[i] = in_r[i] * g;
  }
}

// One-pole high-pass near 10 Hz: asymmetric envelopes (kicks, ducking) leave an offset at DC that
// wastes headroom and clicks when playback starts or pauses.
void removeDc(std::vector<float>& samples) {
  const double r = 1.0 - 2.0 * kPi * 10.0 / kSampleRate;
  double x1 = 0.0, y1 = 0.0;
  for (float& s : samples) {
    double y = double(s) - x1 + r * y1;
    x1 = double(s);
    y1 = y;
    s = static_cast<float>(y);
  }
}

// The top octaves slope down as in a mastered track: crash tails, sixteenth hats and risers
// otherwise add up to a flat wash above 4 kHz that sounds like hiss on bright speakers. A high
// shelf takes the air down and a gentle low-pass rolls off what is left near the top.
void tameTopEnd(std::vector<float>& samples) {
  const double rate = kSampleRate;
  // High shelf (shelf slope 1) at 4.5 kHz, -6 dB.
  const double a = std::pow(10.0, -6.0 / 40.0);
  double w = 2.0 * kPi * 4500.0 / rate;
  double alpha = std::sin(w) / 2.0 * std::sqrt(2.0);
  double c = std::cos(w), sa = 2.0 * std::sqrt(a) * alpha;
  double a0 = (a + 1.0) - (a - 1.0) * c + sa;
  Biquad shelf{a * ((a + 1.0) + (a - 1.0) * c + sa) / a0, -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0,
               a * ((a + 1.0) + (a - 1.0) * c - sa) / a0, 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0,
               ((a + 1.0) - (a - 1.0) * c - sa) / a0};
  // Butterworth low-pass at 10 kHz.
  w = 2.0 * kPi * 10000.0 / rate;
  alpha = std::sin(w) / (2.0 * 0.70710678);
  c = std::cos(w);
  a0 = 1.0 + alpha;
  Biquad low{(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
  for (float& s : samples) s = static_cast<float>(low.process(shelf.process(s)));
}

}  // namespace

double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right) {
  const size_t n = left.size();
  const size_t step = kSampleRate / 10;  // 100 ms hops of 400 ms blocks
  std::vector<double> power(n / step + 1, 0.0);
  Biquad sl = shelfStage(kSampleRate), hl = highPassStage(kSampleRate);
  Biquad sr = shelfStage(kSampleRate), hr = highPassStage(kSampleRate);
  for (size_t i = 0; i < n; ++i) {
    double l = hl.process(sl.process(left[i]));
    double r = hr.process(sr.process(right[i]));
    power[i / step] += l * l + r * r;
  }
  std::vector<double> blocks;
  for (size_t b = 0; b + 4 <= n / step; ++b) {
    double p = (power[b] + power[b + 1] + power[b + 2] + power[b + 3]) / (4.0 * step);
    blocks.push_back(p);
  }
  auto lufs = [](double p) { return -0.691 + 10.0 * std::log10(std::max(p, 1e-20)); };
  double sum = 0.0;
  size_t count = 0;
  for (double p : blocks)
    if (lufs(p) > -70.0) sum += p, ++count;
  if (count == 0) return -200.0;
  double relative = lufs(sum / static_cast<double>(count)) - 10.0;
  sum = 0.0;
  count = 0;
  for (double p : blocks)
    if (lufs(p) > -70.0 && lufs(p) > relative) sum += p, ++count;
  return lufs(sum / static_cast<double>(count));
}

Master masterMix(Mix& mix, double target_lufs, float ceiling, float (*level)(double beat)) {
  for (int64_t n = 0; n < mix.length; ++n) {
    float env = level(sampleBeat(n));
    mix.music_l[n] = (mix.music_l[n] + mix.drum_l[n]) * env;
    mix.music_r[n] = (mix.music_r[n] + mix.drum_r[n]) * env;
  }
  std::vector<float>().swap(mix.drum_l);
  std::vector<float>().swap(mix.drum_r);
  removeDc(mix.music_l);
  removeDc(mix.music_r);
  tameTopEnd(mix.music_l);
  tameTopEnd(mix.music_r);
  Master out;
  double loud = integratedLoudness(mix.music_l, mix.music_r);
  float gain = static_cast<float>(std::pow(10.0, (target_lufs - loud) / 20.0));
  // The limiter takes some loudness away; a few rounds settle the gain.
  for (int round = 0; round < 4; ++round) {
    limit(mix.music_l, mix.music_r, gain, ceiling, out.left, out.right);
    out.loudness_lufs = integratedLoudness(out.left, out.right);
    gain *= static_cast<float>(std::pow(10.0, (target_lufs - out.loudness_lufs) / 20.0));
  }
  for (size_t i = 0; i < out.left.size(); ++i)
    out.peak = std::max(out.peak, std::max(std::fabs(out.left[i]), std::fabs(out.right[i])));
  return out;
}

}  // namespace soundtrack
