#include "engine/lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace lanes;

namespace {

// Eight lanes must give exactly the bits of one lane, lane by lane.
template <class F>
void expectLanesMatchScalar(F f, float lo, float hi) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(lo, hi);
  for (int round = 0; round < 2000; ++round) {
    F8 x;
    for (int i = 0; i < lane_count; ++i) x[i] = dist(rng);
    const F8 y = f(x);
    for (int i = 0; i < lane_count; ++i) {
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
  expectLanesMatchScalar([](auto x) { return vfloor(x); }, -1e9f, 1e9f);
  expectLanesMatchScalar([](auto x) { return vsqrt(vabs(x)); }, -50.0f, 50.0f);
}

TEST(Lanes, MathsIsCloseToTheLibrary) {
  for (float x = -200.0f; x < 200.0f; x += 0.0137f) {
    ASSERT_NEAR(vsin(x), std::sin(double(x)), 2e-7) << x;
    ASSERT_NEAR(vcos(x), std::cos(double(x)), 2e-7) << x;
  }
  for (float x = -80.0f; x < 80.0f; x += 0.0071f) {
    const double e = std::exp(double(x));
    ASSERT_NEAR(vexp(x), e, e * 4e-7) << x;
  }
}

TEST(Lanes, FloorEdgeCases) {
  const struct {
    float x, want;
  } cases[] = {{-0.5f, -1.0f}, {-1.0f, -1.0f}, {0.0f, 0.0f}, {2.999f, 2.0f}, {-2.5e9f, -2.5e9f},
               {8388607.5f, 8388607.0f}, {-8388607.5f, -8388608.0f}, {INFINITY, INFINITY}};
  for (const auto& c : cases) EXPECT_EQ(vfloor(c.x), c.want) << c.x;
  EXPECT_TRUE(std::isnan(vfloor(NAN)));
  EXPECT_TRUE(std::isnan(vsin(NAN)));
  EXPECT_TRUE(std::isnan(vexp(NAN)));
  EXPECT_EQ(vsin(1e6f), 0.0f);
  EXPECT_GT(vexp(-1000.0f), 0.0f);
  EXPECT_TRUE(std::isfinite(vexp(1000.0f)));
}

TEST(Lanes, ArcTangentAndTanh) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> dist(-50.0f, 50.0f);
  for (int round = 0; round < 2000; ++round) {
    F8 y, x;
    for (int i = 0; i < lane_count; ++i) {
      y[i] = dist(rng);
      x[i] = round % 5 == 0 ? 0.0f : dist(rng);
    }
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
  EXPECT_EQ(vtanh(40.0f), 1.0f);
}
