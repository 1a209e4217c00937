#pragma once
// Small deterministic building blocks: noise, band-limited oscillators, a state-variable filter.
#include <cmath>
#include <cstdint>

namespace soundtrack {

constexpr double kPi = 3.14159265358979323846;

// xorshift32: the same seed always gives the same noise.
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed ? seed : 0x9e3779b9u) {}
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) * (2.0f / 4294967296.0f) - 1.0f;
  }
};

inline double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Removes the aliasing step of a naive saw or square at each wrap of the phase.
inline double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Phase accumulator in cycles, kept in double so long notes do not drift.
struct Osc {
  double phase = 0.0;
  double step = 0.0;
  void setHz(double hz, double rate) { step = hz / rate; }
  void advance() {
    phase += step;
    if (phase >= 1.0) phase -= 1.0;
  }
  float sine() const { return static_cast<float>(std::sin(2.0 * kPi * phase)); }
  float saw() const { return static_cast<float>(2.0 * phase - 1.0 - polyBlep(phase, step)); }
  float square() const {
    double t2 = phase + 0.5;
    if (t2 >= 1.0) t2 -= 1.0;
    double v = phase < 0.5 ? 1.0 : -1.0;
    return static_cast<float>(v + polyBlep(phase, step) - polyBlep(t2, step));
  }
  float pulse(double width) const {
    double t2 = phase + (1.0 - width);
    if (t2 >= 1.0) t2 -= 1.0;
    double v = phase < width ? 1.0 : -1.0;
    return static_cast<float>(v + polyBlep(phase, step) - polyBlep(t2, step));
  }
};

// Trapezoidal state-variable filter: stable under fast cutoff sweeps.
struct Svf {
  float ic1 = 0.0f, ic2 = 0.0f;
  float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;
  float low = 0.0f, band = 0.0f, high = 0.0f;
  void set(double hz, double q, double rate) {
    double f = hz < 10.0 ? 10.0 : (hz > rate * 0.45 ? rate * 0.45 : hz);
    double g = std::tan(kPi * f / rate);
    double kk = 1.0 / q;
    double d1 = 1.0 / (1.0 + g * (g + kk));
    a1 = static_cast<float>(d1);
    a2 = static_cast<float>(g * d1);
    a3 = static_cast<float>(g * g * d1);
    k = static_cast<float>(kk);
  }
  void process(float v0) {
    float v3 = v0 - ic2;
    float v1 = a1 * ic1 + a2 * v3;
    float v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    low = v2;
    band = v1;
    high = v0 - k * v1 - v2;
  }
};

}  // namespace soundtrack
