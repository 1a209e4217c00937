#include "scenes/middle/logo_reveal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/support/guarded_canvas.h"
#include "tests/support/test_logo.h"

namespace {

// A width x rows picture, dark but for a block of one colour.
std::vector<Color> blockPicture(uint64_t width, uint64_t rows, uint64_t c0, uint64_t c1, uint64_t r0, uint64_t r1,
                                Color colour) {
  std::vector<Color> cells(width * rows);
  for (uint64_t r = r0; r < r1; ++r)
    for (uint64_t c = c0; c < c1; ++c) cells[r * width + c] = colour;
  return cells;
}

TEST(LogoRevealTest, DistanceFieldOfSmallPictures) {
  auto field = std::make_unique<LogoDistanceField>();
  // A 6 x 6 block in columns 3..8 and rows 2..7 of a 12 x 10 picture.
  const Color hue{0.5f, 0.25f, 0.1f};
  const std::vector<Color> block = blockPicture(12, 10, 3, 9, 2, 8, hue);
  ASSERT_TRUE(buildLogoDistanceField(*field, 12, 10, block.data()));
  struct Case {
    uint64_t c, r;
    float distance, openness;
  };
  const Case cases[] = {
      {3, 2, 1.0f, 1.0f - 16.0f / 49.0f},   // inside corner: one step to the dark
      {5, 4, 3.0f, 1.0f - 36.0f / 49.0f},   // three columns from the block's left side
      {0, 0, -std::sqrt(13.0f), 1.0f - 2.0f / 49.0f},  // the window clipped to the picture
      {1, 4, -2.0f, 1.0f - 12.0f / 49.0f},
      {11, 9, -std::sqrt(13.0f), 1.0f - 2.0f / 49.0f},
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(field->signed_distance[k.r * 12 + k.c], k.distance, 1e-5f) << k.c << "," << k.r;
    EXPECT_NEAR(field->openness[k.r * 12 + k.c], k.openness, 1e-6f) << k.c << "," << k.r;
  }
  // Column tint: the covered colours' sum over its largest channel; white where nothing is covered.
  EXPECT_NEAR(field->column_tint[5].r, 1.0f, 1e-6f);
  EXPECT_NEAR(field->column_tint[5].g, 0.5f, 1e-6f);
  EXPECT_NEAR(field->column_tint[5].b, 0.2f, 1e-6f);
  for (uint64_t c : {0u, 2u, 9u, 11u}) {
    EXPECT_EQ(field->column_tint[c].r, 1.0f);
    EXPECT_EQ(field->column_tint[c].g, 1.0f);
    EXPECT_EQ(field->column_tint[c].b, 1.0f);
  }

  // Fully covered: no dark pixel to measure to, so the border counts: distance = border + 1.
  const std::vector<Color> full = blockPicture(5, 4, 0, 5, 0, 4, hue);
  ASSERT_TRUE(buildLogoDistanceField(*field, 5, 4, full.data()));
  for (uint64_t r = 0; r < 4; ++r)
    for (uint64_t c = 0; c < 5; ++c) {
      const uint64_t border = std::min({c, r, 4 - c, 3 - r});
      EXPECT_EQ(field->signed_distance[r * 5 + c], float(border) + 1.0f) << c << "," << r;
    }
}

TEST(LogoRevealTest, DistanceFieldRefusesPicturesLargerThanItsTables) {
  auto field = std::make_unique<LogoDistanceField>();
  const std::vector<Color> cells(10241, Color{1.0f, 1.0f, 1.0f});
  struct Case {
    uint64_t width, rows;
    bool builds;
  };
  const Case cases[] = {{160, 64, true},  {100, 102, true}, {77, 133, false},
                        {161, 1, false},  {0, 5, false},    {5, 0, false}};
  for (const Case& k : cases) {
    field->ready = false;
    EXPECT_EQ(buildLogoDistanceField(*field, k.width, k.rows, cells.data()), k.builds) << k.width << "x" << k.rows;
    EXPECT_EQ(field->ready, k.builds);
  }
}

TEST(LogoRevealTest, FrontStepsOncePerBeatAndReachesEachColumnAtItsArrival) {
  EXPECT_EQ(revealProgress(-0.5f, 2.0f, 1.6f), 0.0f);
  EXPECT_EQ(revealProgress(0.0f, 2.0f, 1.6f), 0.0f);
  EXPECT_EQ(revealProgress(1.0f, 2.0f, 1.6f), 0.5f);
  EXPECT_NEAR(revealProgress(0.5f, 2.0f, 1.6f), (1.0f - std::pow(0.5f, 1.6f)) / 2.0f, 1e-6f);
  EXPECT_NEAR(revealProgress(1.5f, 2.0f, 1.6f), (2.0f - std::pow(0.5f, 1.6f)) / 2.0f, 1e-6f);
  EXPECT_EQ(revealProgress(2.0f, 2.0f, 1.6f), 1.0f);
  EXPECT_EQ(revealProgress(0.0f, 0.0f, 1.6f), 0.0f);
  EXPECT_EQ(revealProgress(0.01f, 0.0f, 1.6f), 1.0f);  // no wipe: complete at once

  // Right to left over 100 columns and a margin of 9: the front stands on a column's centre at
  // the column's arrival time; the right edge comes first.
  for (uint64_t c : {0u, 13u, 50u, 99u}) {
    const float t = revealArrival(c, 100, 2.0f, 1.6f, false);
    const float x = 109.0f - 118.0f * revealProgress(t, 2.0f, 1.6f);
    EXPECT_NEAR(x, float(c) + 0.5f, 2e-3f) << c;
    const float tr = revealArrival(c, 100, 2.0f, 1.6f, true);
    EXPECT_NEAR(118.0f * revealProgress(tr, 2.0f, 1.6f) - 9.0f, float(c) + 0.5f, 2e-3f) << c;
  }
  EXPECT_LT(revealArrival(99, 100, 2.0f, 1.6f, false), revealArrival(0, 100, 2.0f, 1.6f, false));
  EXPECT_EQ(revealArrival(30, 100, 0.0f, 1.6f, false), 0.0f);
}

TEST(LogoRevealTest, SparksFlyOnlyFromCoveredColumns) {
  auto field = std::make_unique<LogoDistanceField>();
  RevealPlacement place{40, 10, 0.0f, 0.0f, 2.0f, true};
  const LogoReveal& R = logo_reveals[0];
  auto changed = [&](const std::vector<Color>& picture) {
    EXPECT_TRUE(buildLogoDistanceField(*field, 40, 10, picture.data()));
    int n = 0;
    for (float progress = 0.0f; progress < 3.0f; progress += 0.1f) {
      GuardedCanvas c(80, 20);
      drawPathSparks(c.canvas, place, *field, R, 0, progress, 2.0f, 1.6f, 1.0f, 1.0f, 9.0f, 40.0f, 10.0f);
      EXPECT_TRUE(c.guardsIntact());
      for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 80; ++x) n += !sameColor(c.at(x, y), {0.25f, 0.5f, 0.75f});
    }
    return n;
  };
  EXPECT_EQ(changed(std::vector<Color>(400)), 0);
  EXPECT_GT(changed(blockPicture(40, 10, 0, 40, 3, 5, {1.0f, 1.0f, 1.0f})), 0);
}

// A reveal on the test logo: every canvas pixel's colour and glow before and after.
struct Frame {
  std::vector<Color> color, glow;
};
Frame revealFrame(float beat, const LogoReveal& reveal = logo_reveals[1]) {
  GuardedCanvas c(177, 98);
  drawLogoReveal(c.canvas, reveal, beat);
  EXPECT_TRUE(c.guardsIntact());
  Frame f;
  f.color.assign(c.canvas.color, c.canvas.color + c.canvas.pixel_count);
  f.glow.assign(c.canvas.glow, c.canvas.glow + c.canvas.pixel_count);
  return f;
}

TEST(LogoRevealTest, SecondRevealLightsAtOnceFlashesAtItsEndAndNeverMasks) {
  TestLogo logo;
  const Color fill{0.25f, 0.5f, 0.75f}, glow_fill{0.1f, 0.05f, 0.02f};
  // A pixel deep inside the covered plate, far from its outline: picture column 50, row 13.
  const uint64_t inner = uint64_t(13.5f * 1.77f + (98.0f - 27.0f * 1.77f) / 2.0f) * 177 + uint64_t(50.5f * 1.77f);

  auto lit = [&](const Frame& f) {
    int n = 0;
    for (const Color& c : f.color) n += !sameColor(c, fill);
    return n;
  };
  EXPECT_EQ(lit(revealFrame(265.99f)), 0);  // before its start nothing lights
  EXPECT_GT(lit(revealFrame(266.02f)), 200);  // the whole outline at once

  for (float beat : {266.02f, 270.0f, 277.5f, 278.0f}) {
    const Frame f = revealFrame(beat);
    for (size_t i = 0; i < f.color.size(); ++i) {
      ASSERT_GE(f.glow[i].r, glow_fill.r) << beat;  // the mask never darkens
      ASSERT_GE(f.glow[i].b, glow_fill.b) << beat;
    }
    EXPECT_TRUE(sameColor(f.color[0], fill)) << beat;  // outside the letters the colour stays
  }
  // The flash adds 1.5 to the letters' glow at beat 278 and is gone by 278.01.
  const Frame before = revealFrame(277.0f), peak = revealFrame(278.0f);
  EXPECT_NEAR(peak.glow[inner].g - before.glow[inner].g, 1.5f, 1e-3f);
  const Frame after = revealFrame(278.01f);
  for (size_t i = 0; i < after.color.size(); ++i) {
    ASSERT_TRUE(sameColor(after.color[i], fill));
    ASSERT_TRUE(sameColor(after.glow[i], glow_fill));
  }
}

TEST(LogoRevealTest, FirstRevealBlacksOutAllButTheOpenedLetters) {
  TestLogo logo;
  // Beat 228.5: the front is part way along its first step from the right edge, near picture
  // column 69.5. The test logo covers its whole plate (rows 3 to 23, columns 3 to 96).
  GuardedCanvas c(177, 98, Color{1.0f, 1.0f, 1.0f});
  drawLogoReveal(c.canvas, logo_reveals[0], 228.5f);
  EXPECT_TRUE(c.guardsIntact());
  EXPECT_TRUE(c.planesFinite());
  const float y0 = (98.0f - 27.0f * 1.77f) / 2.0f;
  const uint32_t row = uint32_t(13.5f * 1.77f + y0);
  EXPECT_EQ(c.at(5, 0).r, 0.0f);                             // dark background
  EXPECT_EQ(c.at(uint32_t(10.5f * 1.77f), row).r, 0.0f);  // not reached by the front yet
  EXPECT_GT(c.at(uint32_t(87.5f * 1.77f), row).r, 0.5f);  // opened behind the front
  EXPECT_EQ(c.at(uint32_t(87.5f * 1.77f), uint32_t(25.5f * 1.77f + y0)).g, 0.0f);  // below the plate
}

bool sameFrame(const Frame& a, const Frame& b) {
  for (size_t i = 0; i < a.color.size(); ++i)
    if (!sameColor(a.color[i], b.color[i]) || !sameColor(a.glow[i], b.glow[i])) return false;
  return true;
}

// A slot given another picture is drawn from that picture, and given its first one back, from
// that one again; a field built meanwhile from a dark picture changes none of it. Beat 228.5 is
// under the first front, with its sparks.
TEST(LogoRevealTest, EachFrameDrawsThePictureTheSlotHolds) {
  TestLogo logo;
  const Frame first = revealFrame(228.5f, logo_reveals[0]);
  const auto kept = std::make_unique<LogoImage>(logo.image());
  for (uint64_t c = 10; c < 90; ++c) logo.image().cells[13 * 100 + c] = Color{1.0f, 0.5f, 0.5f};  // a bar
  EXPECT_FALSE(sameFrame(revealFrame(228.5f, logo_reveals[0]), first));
  logo.image() = *kept;
  EXPECT_TRUE(sameFrame(revealFrame(228.5f, logo_reveals[0]), first));
  auto field = std::make_unique<LogoDistanceField>();
  const std::vector<Color> dark(100 * 27);
  ASSERT_TRUE(buildLogoDistanceField(*field, 100, 27, dark.data()));
  EXPECT_TRUE(sameFrame(revealFrame(228.5f, logo_reveals[0]), first));
}

TEST(LogoRevealTest, AMissingPictureDrawsNothing) {
  NoLogo none;
  for (const LogoReveal& R : logo_reveals) {
    GuardedCanvas c(50, 20);
    drawLogoReveal(c.canvas, R, R.start_beat + 1.0f);
    for (uint32_t y = 0; y < 20; ++y)
      for (uint32_t x = 0; x < 50; ++x) ASSERT_TRUE(sameColor(c.at(x, y), {0.25f, 0.5f, 0.75f}));
  }
}

}  // namespace
