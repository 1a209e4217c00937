#include "scenes/closing/landscape_terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

LandscapeParams together() {
  LandscapeParams p;
  fillTogetherLandscape(p, 3.0f);
  return p;
}

RidgeContext context(const LandscapeParams& p, float camera_z, float time) {
  return RidgeContext{p, 116.591f, camera_z, time};
}

// Points across the valley (floor, walls, outer columns) and along it.
template <class F>
void forGrid(F f) {
  for (float x : {-100.0f, -40.0f, -18.0f, -12.0f, -3.0f, 0.0f, 5.0f, 11.0f, 20.0f, 33.0f, 70.0f, 116.0f})
    for (float z : {-30.0f, 0.0f, 7.5f, 64.0f, 233.3f, 1000.0f}) f(x, z);
}

TEST(LandscapeTerrain, EdgeCasesHold) {
  // hash01: 0 maps to 0, and no input reaches 1.
  EXPECT_EQ(hash01(0u), 0.0f);
  float top = 0.0f;
  for (uint64_t h = 0; h <= 0xFFFFFFFFull; h += 4099) top = std::max(top, hash01(uint32_t(h)));
  EXPECT_LT(top, 1.0f);
  EXPECT_GT(top, 0.999f);

  // valueNoise at lattice points is the lattice hash, negative indices included.
  for (int32_t i : {-1000, -7, -1, 0, 1, 12, 999})
    for (int32_t j : {-3000, -2, 0, 5, 77}) {
      const uint32_t h = uint32_t(i) * 374761393u + uint32_t(j) * 668265263u;
      EXPECT_EQ(valueNoise(float(i), float(j)), hash01(h)) << i << "," << j;
    }

  // fbmValueNoise: nothing with no octaves; five at most.
  LandscapeParams p = together();
  p.noise_octaves = 0;
  EXPECT_EQ(fbmValueNoise(p, 1.3f, -2.7f), 0.0f);
  LandscapeParams five = together(), seven = together();
  five.noise_octaves = 5;
  seven.noise_octaves = 7;
  for (float x : {-3.3f, 0.1f, 2.9f}) EXPECT_EQ(fbmValueNoise(five, x, 1.7f * x), fbmValueNoise(seven, x, 1.7f * x));

  // Seeds 256 apart: the same landscape; 64 apart: the same wave, other mountains.
  LandscapeParams a = together(), b = together(), c = together();
  b.seed = a.seed + 256;
  c.seed = a.seed + 64;
  bool mountains_differ = false;
  forGrid([&](float x, float z) {
    EXPECT_EQ(ridgeProfile(context(a, 10, 3), x, z), ridgeProfile(context(b, 10, 3), x, z));
    EXPECT_EQ(ridgeWave(a, z), ridgeWave(b, z));
    EXPECT_EQ(ridgeWave(a, z), ridgeWave(c, z));
    mountains_differ = mountains_differ || ridgeProfile(context(a, 10, 3), x, z) != ridgeProfile(context(c, 10, 3), x, z);
  });
  EXPECT_TRUE(mountains_differ);

  // wave_amp 0: exactly 0, even with a period that would give NaN.
  LandscapeParams flat = together();
  flat.wave_amp = 0.0f;
  flat.wave_period = 0.0f;
  for (float z : {-5.0f, 0.0f, 40.0f}) EXPECT_EQ(ridgeWave(flat, z), 0.0f);

  // The valley floor (|x| up to the floor's edge) is floor bumps only.
  const LandscapeParams t = together();
  for (float x : {-10.0f, -4.0f, 0.0f, 2.25f, 9.99f})
    for (float z : {0.0f, 50.0f, 123.4f}) {
      const float bumps =
          t.floor_bumps * (fbmValueNoise(t, x / (t.noise_scale_x * 0.32f), z / (t.noise_scale_z * 0.3f)) - 0.45f);
      EXPECT_EQ(ridgeProfile(context(t, 40, 7.3f), x, z), bumps) << x << "," << z;
    }

  // With bounce 0 the heights depend neither on time nor on camera_z.
  LandscapeParams still = together();
  still.bounce = 0.0f;
  still.pulse_speed = 50.0f;
  forGrid([&](float x, float z) {
    const float h = ridgeProfile(context(still, 0, 0), x, z);
    EXPECT_EQ(h, ridgeProfile(context(still, 37, 2.6f), x, z));
    EXPECT_EQ(h, ridgeProfile(context(still, -90, 31.9f), x, z));
  });
  // ... while with bounce the peaks do move with time.
  bool moves = false;
  forGrid([&](float x, float z) {
    moves = moves || ridgeProfile(context(t, 0, 0.0f), x, z) != ridgeProfile(context(t, 0, 0.5f), x, z);
  });
  EXPECT_TRUE(moves);
}

}  // namespace
