/*
 * Tests the intro scene renderer on 177 x 98 guarded canvases, at beats turned into seconds, while
 * a TestLogo or NoLogo object is alive in the test. It checks the frame without a logo against the
 * roaming heart drawn alone, the black first frame and its canvas effect settings, and spark
 * pixels outside the logo rectangle. It then checks the landed logo pixel for pixel against its
 * image and follows the grey wipe across the lettering.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/hash.h"
#include "tests/support/guarded_canvas.h"
#include "scenes/common/beat_pulse.h"
#include "scenes/scenes.h"
#include "tests/support/test_logo.h"

namespace {

// 0.42857143 seconds per beat is 60 / 140, so 140 beats per minute.
constexpr float seconds(float beat) { return beat * 0.42857143f; }

// Logo rectangle on 177 x 98: left column (177 - 100) / 2 = 38, top row round(15 + 16) = 31.
constexpr uint32_t logo_x0 = 38, logo_y0 = 31;

bool insideLogo(uint32_t x, uint32_t y) {
  // The logo rectangle is 100 columns by 27 rows.
  return x >= logo_x0 && x < logo_x0 + 100 && y >= logo_y0 && y < logo_y0 + 27;
}

TEST(Intro, WithoutTheLogoOnlyTheHeartShows) {
  NoLogo none;
  for (float beat : {0.2f, 3.0f, 7.0f, 11.0f}) {
    // The heart canvas starts black, so only the heart's glow is compared against the scene.
    GuardedCanvas scene(177, 98), heart(177, 98, Color{});
    renderIntro(scene.canvas, seconds(beat));
    drawRoamingHeart(heart.canvas, seconds(beat));
    for (uint64_t i = 0; i < scene.canvas.pixel_count; ++i) {
      ASSERT_EQ(scene.canvas.color[i].r, 0.0f) << beat;
      ASSERT_EQ(scene.canvas.glow[i].r, heart.canvas.glow[i].r) << beat;
      ASSERT_EQ(scene.canvas.glow[i].b, heart.canvas.glow[i].b) << beat;
    }
  }
}

TEST(Intro, BeatZeroIsBlack) {
  TestLogo logo;
  GuardedCanvas c(177, 98);
  renderIntro(c.canvas, 0.0f);
  for (uint64_t i = 0; i < c.canvas.pixel_count; ++i) {
    ASSERT_EQ(c.canvas.color[i].r + c.canvas.color[i].g + c.canvas.color[i].b, 0.0f);
    ASSERT_EQ(c.canvas.glow[i].r, 0.1f);  // left as it was
  }
  EXPECT_EQ(c.canvas.glow_decay, 0.8f);
  EXPECT_EQ(c.canvas.scanline, 0.9f);
  EXPECT_EQ(c.canvas.vignette, 0.3f);
}

TEST(Intro, SparksAndMotesFlyBeforeTheLogoLands) {
  TestLogo logo;
  GuardedCanvas c(177, 98);
  renderIntro(c.canvas, seconds(3.0f));
  int outside = 0;
  for (uint32_t y = 0; y < 98; ++y)
    for (uint32_t x = 0; x < 177; ++x)
      if (!insideLogo(x, y) && c.canvas.at(x, y).r > 0.0f) ++outside;
  // Over 100 lit pixels outside the rectangle shows the sparks and motes are in flight at beat 3.
  EXPECT_GT(outside, 100);
}

TEST(Intro, AfterBeat7_4EverySparkHasLandedAndEveryMoteIsGone) {
  TestLogo logo;
  GuardedCanvas c(177, 98);
  renderIntro(c.canvas, seconds(7.45f));
  for (uint32_t y = 0; y < 98; ++y) {
    for (uint32_t x = 0; x < 177; ++x) {
      const Color col = c.canvas.at(x, y);
      const bool lit = col.r + col.g + col.b > 0.0f;
      if (!insideLogo(x, y)) {
        ASSERT_FALSE(lit) << x << "," << y;
        continue;
      }
      // Once landed, a pixel is lit exactly where the logo image's cell at the same offset is
      // non-black.
      const Color p = logo.image().cells[(y - logo_y0) * 100 + (x - logo_x0)];
      ASSERT_EQ(lit, p.r + p.g + p.b > 0.0f) << x << "," << y;
    }
  }
}

bool grey(const Color& c) { return c.r == c.g && c.g == c.b; }

TEST(Intro, GreyWipeSpreadsFromTheRightThenCoversTheLogo) {
  TestLogo logo;
  // Beat 11.17: the grey edge is at picture column (2 - 2.67 / 1.75) x 110 - 5 = 47.1.
  {
    GuardedCanvas c(177, 98);
    renderIntro(c.canvas, seconds(11.17f));
    // The margins of 6 and 5 columns around the edge keep the blended band out of both counts.
    const float w = (11.17f - 8.5f) / 1.75f, edge = (2.0f - w) * 110.0f - 5.0f;
    int left_colour = 0, right_grey = 0, right = 0;
    for (uint32_t row = 8; row < 19; ++row) {
      for (uint32_t col = 10; col < 90; ++col) {
        if (col % 6 >= 3) continue;  // lettering columns only
        const Color px = c.canvas.at(logo_x0 + col, logo_y0 + row);
        if (float(col) < edge - 6.0f) left_colour += !grey(px);
        if (float(col) > edge + 5.0f) ++right, right_grey += grey(px);
      }
    }
    EXPECT_GT(left_colour, 100);
    EXPECT_GT(right, 100);
    // Every sampled lettering pixel right of the edge must already be grey.
    EXPECT_EQ(right_grey, right);
  }
  {
    GuardedCanvas c(177, 98);
    // By beat 15.9 every pixel in the logo rectangle is grey.
    renderIntro(c.canvas, seconds(15.9f));
    for (uint32_t y = logo_y0; y < logo_y0 + 27; ++y)
      for (uint32_t x = logo_x0; x < logo_x0 + 100; ++x) ASSERT_TRUE(grey(c.canvas.at(x, y))) << x << "," << y;
  }
}

}  // namespace
