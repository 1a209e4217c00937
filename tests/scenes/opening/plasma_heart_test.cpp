/*
 * Renders the plasma heart scene with and without a logo installed. It checks that the logo adds
 * red glow at one lettering pixel on odd beats 19 and 25, and that the letterbox and beat flash
 * frame the picture.
 */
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
  // Emptying image 1 leaves the glow unchanged at even beat 20.
  logo_images[1].width = 0;
  renderPlasmaHeart(without.canvas, seconds(20.0f));
  EXPECT_EQ(with.canvas.glowAt(x, y).r, without.canvas.glowAt(x, y).r);
}

TEST(PlasmaHeart, LetterboxAndBeatFlashFrameThePicture) {
  GuardedCanvas c(177, 98);
  renderPlasmaHeart(c.canvas, seconds(24.0f));
  for (uint32_t x = 0; x < 177; ++x) {
    // Row 0's red and row 97's glow green must both be zero across the width.
    EXPECT_EQ(c.canvas.at(x, 0).r + c.canvas.glowAt(x, 97).g, 0.0f);
  }
  EXPECT_NEAR(c.canvas.fade, 0.0245f, 1e-4f);
}

}  // namespace
