#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "assets/soundtrack.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kBeatSeconds = 60.0 / 140.0;

int64_t beatSample(double beat) { return std::llround(beat * kBeatSeconds * kRate); }

struct Pcm {
  std::vector<float> left, right, mono;
};

// The whole track decoded once, without any gapless trimming (like the player's decoder).
const Pcm& decoded() {
  static const Pcm pcm = [] {
    Pcm out;
    hip_t hip = hip_decode_init();
    std::vector<short> left(1152 * 4), right(1152 * 4);
    const uint64_t size = soundtrack_mp3_size;
    uint64_t pos = 0;
    for (;;) {
      size_t chunk = static_cast<size_t>(std::min<uint64_t>(4096, size - pos));
      int got = hip_decode1(hip, const_cast<unsigned char*>(soundtrack_mp3) + pos, chunk,
                            left.data(), right.data());
      pos += chunk;
      if (got < 0) break;
      for (int i = 0; i < got; ++i) {
        float l = static_cast<float>(left[i]) / 32768.0f,
              r = static_cast<float>(right[i]) / 32768.0f;
        out.left.push_back(l);
        out.right.push_back(r);
        out.mono.push_back((l + r) * 0.5f);
      }
      if (got == 0 && chunk == 0) break;
    }
    hip_decode_exit(hip);
    return out;
  }();
  return pcm;
}

// One-pole low-pass run forwards and backwards `pairs` times: steeper with each pair, and
// never shifting anything in time.
std::vector<float> lowPass(const std::vector<float>& x, double hz, int pairs) {
  std::vector<float> y = x;
  const float a = static_cast<float>(1.0 - std::exp(-2.0 * M_PI * hz / kRate));
  for (int p = 0; p < pairs; ++p) {
    float s = 0.0f;
    for (size_t i = 0; i < y.size(); ++i) y[i] = s += (y[i] - s) * a;
    s = 0.0f;
    for (size_t i = y.size(); i-- > 0;) y[i] = s += (y[i] - s) * a;
  }
  return y;
}

// The kick and the hits start in the low end; hats, claps and the top of the snare do not.
const std::vector<float>& lowEnd() {
  static const std::vector<float> low = lowPass(decoded().mono, 400.0, 1);
  return low;
}

// Only the kick's body (below the pads and the melody) is left here.
const std::vector<float>& subEnd() {
  static const std::vector<float> sub = lowPass(decoded().mono, 100.0, 2);
  return sub;
}

float peakIn(const std::vector<float>& x, int64_t from, int64_t to) {
  float p = 0.0f;
  for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, x.size()); ++i)
    p = std::max(p, std::fabs(x[i]));
  return p;
}

// First sample, in a window around the expected beat, where the low end reaches half of the
// window's peak.
int64_t onsetNear(double beat) {
  const std::vector<float>& y = lowEnd();
  int64_t at = beatSample(beat);
  int64_t from = at - static_cast<int64_t>(0.02 * kRate),
          to = at + static_cast<int64_t>(0.04 * kRate);
  float half = peakIn(y, from, to) * 0.5f;
  for (int64_t i = from; i < to; ++i)
    if (std::fabs(y[i]) >= half) return i;
  return to;
}

void holdsEveryFrame() { EXPECT_EQ(decoded().left.size(), 11487u * 1152u); }

void kicksAndAccentHitsLandOnTheirBeats() {
  std::vector<double> beats;
  for (int b = 33; b <= 63; b += 2) beats.push_back(b);
  for (int b = 133; b <= 147; b += 2) beats.push_back(b);
  beats.push_back(610.0);
  for (double b : {88.0, 96.0, 104.0, 108.0, 112.0, 114.0, 116.0, 118.0, 120.0, 120.8, 121.6, 122.4,
                   123.2, 124.0, 130.0, 131.0})
    beats.push_back(b);
  for (double b : beats) {
    double error_ms = static_cast<double>(onsetNear(b) - beatSample(b)) / kRate * 1000.0;
    EXPECT_LE(std::fabs(error_ms), 3.0) << "beat " << b;
  }
}

// Mean power of the track in [from, to).
double powerIn(int64_t from, int64_t to) {
  const std::vector<float>& x = decoded().mono;
  double sum = 0.0;
  for (int64_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return sum / double(to - from) + 1e-12;
}

// The strongest onset within 40 ms of a beat: the power of the next 10 ms over that of the 20 ms
// before, in dB, and where it is.
struct Onset {
  double rise_db = -1e9;
  double offset_ms = 0.0;
};

Onset strongestOnsetNear(double beat) {
  const int64_t at = beatSample(beat), reach = int64_t(0.04 * kRate);
  const int64_t after = int64_t(0.01 * kRate), before = int64_t(0.02 * kRate);
  Onset best;
  for (int64_t i = at - reach; i <= at + reach; ++i) {
    const double rise = 10.0 * std::log10(powerIn(i, i + after) / powerIn(i - before, i));
    if (rise > best.rise_db) best = {rise, double(i - at) / kRate * 1000.0};
  }
  return best;
}

void cueHitsStandOutOfWhatComesBefore() {
  // The finale at 610 follows a riser and ever denser fireworks, which must not bury it.
  for (double b : {88.0, 228.0, 532.0, 610.0}) {
    const Onset o = strongestOnsetNear(b);
    EXPECT_GE(o.rise_db, 8.0) << "beat " << b;
    EXPECT_LE(std::fabs(o.offset_ms), 3.0) << "beat " << b;
  }
}

void kickGoesOnUnderTheFillInto148() {
  const std::vector<float>& y = subEnd();
  std::vector<float> kicks;
  for (int b = 33; b <= 63; b += 2) kicks.push_back(peakIn(y, beatSample(b), beatSample(b + 0.5)));
  std::sort(kicks.begin(), kicks.end());
  const float kick = kicks[kicks.size() / 2];
  for (int b = 133; b <= 147; b += 2)
    EXPECT_GT(peakIn(y, beatSample(b), beatSample(b + 0.5)), kick * 0.5f) << "beat " << b;
}

void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (size_t j = 0; j < len / 2; ++j, w *= step) {
        const std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
      }
    }
  }
}

void topOctavesSlopeDown() {
  // Energy per octave band over the whole track, from Hann-windowed blocks.
  constexpr size_t n = 4096;
  const std::vector<float>& x = decoded().mono;
  std::vector<double> spectrum(n / 2 + 1, 0.0);
  std::vector<std::complex<double>> block(n);
  for (size_t start = 0; start + n <= x.size(); start += 4 * n) {
    for (size_t i = 0; i < n; ++i) block[i] = x[start + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / n));
    fft(block);
    for (size_t k = 0; k <= n / 2; ++k) spectrum[k] += std::norm(block[k]);
  }
  auto octaveDb = [&](double centre) {
    double e = 1e-30;
    for (size_t k = 1; k <= n / 2; ++k) {
      const double f = double(k) * kRate / n;
      if (f >= centre / std::sqrt(2.0) && f < centre * std::sqrt(2.0)) e += spectrum[k];
    }
    return 10.0 * std::log10(e);
  };
  double loudest = -1e9;
  for (double c = 31.25; c < 1000.0; c *= 2.0) loudest = std::max(loudest, octaveDb(c));
  const double at4k = octaveDb(4000.0), at8k = octaveDb(8000.0), at16k = octaveDb(16000.0);
  EXPECT_LT(at4k, loudest - 15.0);
  EXPECT_LT(at8k, at4k - 1.0);
  EXPECT_LT(at16k, at8k - 6.0);
}

void theBreakHasNoKick() {
  const std::vector<float>& y = subEnd();
  std::vector<float> kicks;
  for (int b = 33; b <= 63; b += 2) kicks.push_back(peakIn(y, beatSample(b), beatSample(b + 0.5)));
  std::sort(kicks.begin(), kicks.end());
  float kick = kicks[kicks.size() / 2];
  // From when the kick of beat 63 has died away up to the hit on 88, whose pre-echo (the codec's
  // and the zero-phase filter's) reaches about 20 ms back.
  for (int b = 64; b < 88; ++b) {
    float low = peakIn(y, beatSample(b == 64 ? 64.2 : b), beatSample(b == 87 ? 87.95 : b + 1));
    EXPECT_LT(low, kick * 0.25f) << "beat " << b;
  }
}

void endsInSilenceAndNeverClips() {
  const Pcm& pcm = decoded();
  const int64_t n = static_cast<int64_t>(pcm.left.size());
  ASSERT_GT(n, 44100);
  for (const std::vector<float>* side : {&pcm.left, &pcm.right}) {
    EXPECT_LE(peakIn(*side, n - 22050, n), 2.0f / 32768.0f);
    EXPECT_LT(peakIn(*side, 0, n), std::pow(10.0f, -1.0f / 20.0f));
  }
}

// Decoding the track is most of the cost, and every test runs in a process of its own: one test
// decodes it once for all the checks.
TEST(SoundtrackDecoded, MatchesWhatTheMusicWasMadeFor) {
  const struct {
    const char* name;
    void (*check)();
  } checks[] = {
      {"holdsEveryFrame", holdsEveryFrame},
      {"kicksAndAccentHitsLandOnTheirBeats", kicksAndAccentHitsLandOnTheirBeats},
      {"cueHitsStandOutOfWhatComesBefore", cueHitsStandOutOfWhatComesBefore},
      {"kickGoesOnUnderTheFillInto148", kickGoesOnUnderTheFillInto148},
      {"topOctavesSlopeDown", topOctavesSlopeDown},
      {"theBreakHasNoKick", theBreakHasNoKick},
      {"endsInSilenceAndNeverClips", endsInSilenceAndNeverClips},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

}  // namespace
