#include <gtest/gtest.h>

#include "tests/support/guarded_canvas.h"
#include "scenes/scenes.h"
#include "tests/support/test_logo.h"

namespace {

constexpr float seconds(float beat) { return beat / 2.3333333f; }

TEST(PlasmaHeart, LogoFlashesOnTheFirstOddBeats) {
  // Lettering pixel (column 12, row 8) of the first plate: left edge 38, top row 15 + 18.
  const uint32_t x = 38 + 12, y = 33 + 8;
  for (float beat : {19.0f, 25.0f}) {
    GuardedCanvas with(177, 98), without(177, 98);
    {
      TestLogo logo;
      renderPlasmaHeart(with.canvas, seconds(beat));
    }
    {
      NoLogo none;
      renderPlasmaHeart(without.canvas, seconds(beat));
    }
    EXPECT_GT(with.canvas.glowAt(x, y).r - without.canvas.glowAt(x, y).r, 0.3f) << beat;
  }
  GuardedCanvas with(177, 98), without(177, 98);
  TestLogo logo;
  renderPlasmaHeart(with.canvas, seconds(20.0f));
  logo_images[1].width = 0;
  renderPlasmaHeart(without.canvas, seconds(20.0f));
  EXPECT_EQ(with.canvas.glowAt(x, y).r, without.canvas.glowAt(x, y).r);
}

TEST(PlasmaHeart, LetterboxAndBeatFlashFrameThePicture) {
  GuardedCanvas c(177, 98);
  renderPlasmaHeart(c.canvas, seconds(24.0f));
  for (uint32_t x = 0; x < 177; ++x) {
    EXPECT_EQ(c.canvas.at(x, 0).r + c.canvas.glowAt(x, 97).g, 0.0f);
  }
  EXPECT_NEAR(c.canvas.fade, 0.07f * (0.7f * 8.0f / 16.0f), 1e-4f);
}

TEST(PlasmaHeart, WritesOnlyInsideTheCanvas) {
  TestLogo logo;
  const uint32_t sizes[][2] = {{1, 1}, {3, 2}, {9, 69}, {100, 71}, {177, 98}, {300, 230}};
  const float beats[] = {-8.0f, 0.0f, 12.0f, 16.0f, 19.1f, 25.0f, 31.9f, 33.4f, 88.1f, 96.0f, 122.0f, 228.0f};
  for (const auto& s : sizes) {
    for (float beat : beats) {
      GuardedCanvas c(s[0], s[1]);
      renderPlasmaHeart(c.canvas, seconds(beat));
      ASSERT_TRUE(c.guardsIntact()) << s[0] << "x" << s[1] << " beat " << beat;
      ASSERT_TRUE(c.planesFinite()) << s[0] << "x" << s[1] << " beat " << beat;
    }
  }
}

}  // namespace
