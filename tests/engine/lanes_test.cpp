/*
 * Checks the lanes vector maths in three ways. Each function run over an F8 of lane_count floats
 * must give, lane by lane, the same bits as the same call on one float. The results must stay
 * within fixed tolerances of the C library computed in double. Floor, sin and exp are pinned at
 * NaN, infinities and far-out inputs. A stride through every float bit pattern compares the two
 * template forms of floor against plain vfloor, skipped when the CPU has no AVX2.
 */
#include "engine/lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace lanes;

namespace {

// Eight lanes must give exactly the bits of one lane, lane by lane.
template <class F>
void expectLanesMatchScalar(F f, float lo, float hi) {
  // A fixed seed makes every run draw the same inputs, so a failing x is reproducible from the
  // message.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(lo, hi);
  for (int round = 0; round < 2000; ++round) {
    F8 x;
    for (int i = 0; i < lane_count; ++i) x[i] = dist(rng);
    const F8 y = f(x);
    for (int i = 0; i < lane_count; ++i) {
      // f takes auto, so passing one float selects the scalar overload. Comparing bits rather than
      // values also catches a -0 against a 0 and differing NaN patterns.
      const float s = f(x[i]);
      ASSERT_EQ(bitsOf(s), bitsOf(y[i])) << "x=" << x[i];
    }
  }
}

}  // namespace

TEST(Lanes, EightLanesGiveTheBitsOfOne) {
  expectLanesMatchScalar([](auto x) { return vsin(x); }, -300.0f, 300.0f);
  expectLanesMatchScalar([](auto x) { return vcos(x); }, -300.0f, 300.0f);
  expectLanesMatchScalar([](auto x) { return vexp(x); }, -100.0f, 100.0f);
  // The range reaches far past 2^23, where every float is already whole and floor must return it
  // unchanged.
  expectLanesMatchScalar([](auto x) { return vfloor(x); }, -1e9f, 1e9f);
  // Taking vabs first keeps every lane in the domain of sqrt.
  expectLanesMatchScalar([](auto x) { return vsqrt(vabs(x)); }, -50.0f, 50.0f);
}

TEST(Lanes, MathsIsCloseToTheLibrary) {
  for (float x = -200.0f; x < 200.0f; x += 0.0137f) {
    // The absolute bound of 2e-7 holds out to ±200, so the argument reduction has to stay accurate
    // far from zero.
    ASSERT_NEAR(vsin(x), std::sin(double(x)), 2e-7) << x;
    ASSERT_NEAR(vcos(x), std::cos(double(x)), 2e-7) << x;
  }
  for (float x = -80.0f; x < 80.0f; x += 0.0071f) {
    const double e = std::exp(double(x));
    // The tolerance is relative, e * 4e-7, because exp spans many magnitudes; at x = 80, e is
    // about 5.5e34.
    ASSERT_NEAR(vexp(x), e, e * 4e-7) << x;
  }
}

TEST(Lanes, FloorEdgeCases) {
  // -8388607.5 sits just below 2^23 in magnitude, where halves still exist, and must go down to
  // -8388608. -2.5e9 is already whole.
  const struct {
    float x, want;
  } cases[] = {{-0.5f, -1.0f}, {-1.0f, -1.0f}, {0.0f, 0.0f}, {2.999f, 2.0f}, {-2.5e9f, -2.5e9f},
               {8388607.5f, 8388607.0f}, {-8388607.5f, -8388608.0f}, {INFINITY, INFINITY}};
  for (const auto& c : cases) EXPECT_EQ(vfloor(c.x), c.want) << c.x;
  EXPECT_TRUE(std::isnan(vfloor(NAN)));
  EXPECT_TRUE(std::isnan(vsin(NAN)));
  EXPECT_TRUE(std::isnan(vexp(NAN)));
  // The expected value at 1e6 is exactly 0, not the library's sine of 1e6.
  EXPECT_EQ(vsin(1e6f), 0.0f);
  // Underflow must stay positive rather than reach 0, and overflow must stay finite rather than
  // become infinity.
  EXPECT_GT(vexp(-1000.0f), 0.0f);
  EXPECT_TRUE(std::isfinite(vexp(1000.0f)));
}

namespace {

// Every x in xs through the floors; the first bit pattern where they differ, or -1.
LANES_AVX2 int64_t firstRoundedFloorMismatch(const std::vector<uint32_t>& xs) {
  // Only whole groups of lane_count are read; the caller pads xs so none are dropped.
  for (size_t i = 0; i + lane_count <= xs.size(); i += lane_count) {
    F8 x;
    for (int l = 0; l < lane_count; ++l) x[l] = fromBits(int32_t(xs[i + size_t(l)]));
    const F8 a = vfloor(x), b = vfloor<F8, true>(x), c = vfloorSignedZero<F8, true>(x);
    for (int l = 0; l < lane_count; ++l) {
      // A uint32 bit pattern always fits in int64_t as a non-negative value, which leaves -1 free
      // to mean no mismatch.
      if (bitsOf(a[l]) != bitsOf(b[l])) return xs[i + size_t(l)];
      // The signed-zero form may keep -0 as -0, and differs nowhere else.
      const bool minus_zero = xs[i + size_t(l)] == 0x80000000u;
      // int32_t(0x80000000u) is the pattern bitsOf gives for -0.0f.
      if (bitsOf(c[l]) != (minus_zero ? int32_t(0x80000000u) : bitsOf(a[l]))) return xs[i + size_t(l)];
    }
  }
  return -1;
}

}  // namespace

TEST(Lanes, RoundedFloorsGiveTheBitsOfTheOwnFloor) {
  // firstRoundedFloorMismatch is built for AVX2 and would fault on a CPU without it.
  if (!haveAvx2()) GTEST_SKIP() << "no AVX2 on this CPU";
  std::vector<uint32_t> xs;
  // A stride through every bit pattern (both signs, denormals, infinities, quiet NaNs; a signalling
  // NaN comes out quiet, but no float arithmetic ever makes one) ...
  for (uint64_t b = 0; b <= 0xffffffffu; b += 1021) {
    // Signalling means exponent all ones, a non-zero mantissa, and the quiet bit 0x400000 clear.
    const bool signalling = (b & 0x7f800000u) == 0x7f800000u && (b & 0x7fffffu) != 0 && !(b & 0x400000u);
    if (!signalling) xs.push_back(uint32_t(b));
  }
  // ... and whole numbers up to 2^24 with their neighbours, where floor turns over.
  for (int32_t k = -(1 << 24); k <= (1 << 24); k += 61) {
    // w - 1 and w + 1 are the neighbouring floats of k. At k = 0 the unsigned subtraction wraps to
    // 0xffffffff, a quiet NaN.
    const uint32_t w = uint32_t(bitsOf(float(k)));
    for (uint32_t d : {w - 1, w, w + 1}) xs.push_back(d);
  }
  for (float f : {0.0f, -0.0f, 0x1p23f, -0x1p23f, 8388607.5f, -8388607.5f, 1e-45f, -1e-45f, INFINITY, -INFINITY, NAN})
    xs.push_back(uint32_t(bitsOf(f)));
  while (xs.size() % lane_count) xs.push_back(0);
  // The zeros appended as padding are +0.0f, which is already in the list.
  EXPECT_EQ(firstRoundedFloorMismatch(xs), -1);
}

TEST(Lanes, ArcTangentAndTanh) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> dist(-50.0f, 50.0f);
  for (int round = 0; round < 2000; ++round) {
    F8 y, x;
    for (int i = 0; i < lane_count; ++i) {
      y[i] = dist(rng);
      // Every fifth round sets all x to zero, so atan2 is exercised on the vertical axis.
      x[i] = round % 5 == 0 ? 0.0f : dist(rng);
    }
    // Scaling by 0.1f keeps tanh inputs within ±5, where it has not yet saturated.
    const F8 a = vatan2(y, x), t = vtanh(x * 0.1f);
    for (int i = 0; i < lane_count; ++i) {
      ASSERT_EQ(bitsOf(a[i]), bitsOf(vatan2(y[i], x[i])));
      ASSERT_EQ(bitsOf(t[i]), bitsOf(vtanh(x[i] * 0.1f)));
      ASSERT_NEAR(a[i], std::atan2(double(y[i]), double(x[i])), 5e-7) << y[i] << "," << x[i];
      ASSERT_NEAR(t[i], std::tanh(double(x[i]) * 0.1), 3e-7) << x[i];
    }
  }
  EXPECT_EQ(vatan2(0.0f, 0.0f), 0.0f);
  EXPECT_NEAR(vatan2(0.0f, -1.0f), 3.14159265, 1e-6);
  EXPECT_NEAR(vatan2(-1.0f, 0.0f), -1.5707963, 1e-6);
  // At 40 tanh is expected to saturate to exactly 1.
  EXPECT_EQ(vtanh(40.0f), 1.0f);
}
