/*
 * Checks where placeLogoImage puts the logo picture and how drawLogoPlate and dimAroundLogoPlate
 * paint it. A TestLogo in scope supplies a 100 x 27 picture whose cells are indexed row * 100 +
 * column, and a NoLogo stands for no picture. Pixel tests rely on flashPlate's placement at (38,
 * 33) on a 177 x 98 canvas, and on the canvas's starting glow of 0.1. The flash level at a beat is
 * read back from the glow and tint of one bright lettering pixel.
 */
#include "scenes/common/logo_plate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/guarded_canvas.h"
#include "tests/support/test_logo.h"

namespace {

// Two beats apart, so the two flashes never overlap. touching_beats are one beat apart, to test
// overlap.
constexpr float flash_beats[] = {19.0f, 21.0f};
constexpr float touching_beats[] = {672.0f, 673.0f, 674.0f};

LogoPlate flashPlate() {
  LogoPlate p;
  p.pulse_beats = flash_beats;
  // Moves the picture down 18 rows, giving a top of 33 on a 98-row canvas.
  p.y_offset = 18.0f;
  return p;
}

// A canvas pixel over a bright lettering pixel (column 12, row 8) and over the dim plate.
constexpr uint32_t letter_x = 38 + 12, letter_y = 33 + 8;
// Column 5, row 5 of the picture is a dim plate pixel, below the lettering threshold.
constexpr uint32_t plate_x = 38 + 5, plate_y = 33 + 5;

TEST(PlaceLogoImage, PlacesThePictureAsTheRowsSay) {
  TestLogo logo;
  GuardedCanvas c(177, 98);
  LogoPlate plate = flashPlate();
  // (177 - 100) / 2 = 38.5 is floored to 38.
  ImagePlacement p = placeLogoImage(plate, c.canvas);
  ASSERT_TRUE(p.valid);
  EXPECT_EQ(p.x, 38.0f);  // floor((177 - 100) / 2)
  EXPECT_EQ(p.y, 33.0f);  // (98 - 68) / 2 + 18
  EXPECT_EQ(p.placed_width, 100u);
  EXPECT_EQ(p.placed_height, 27u);

  plate.y_offset = -13.5f;  // 15 - 13.5 = 1.5 rounds away from zero
  EXPECT_EQ(placeLogoImage(plate, c.canvas).y, 2.0f);

  plate.x = 4.0f;
  plate.scale = 0.95f;
  plate.orientation = 1;
  // Orientation 1 swaps the placed size to 27 x 100. placed_width and placed_height stay unscaled,
  // and an explicit x is used as given.
  p = placeLogoImage(plate, c.canvas);
  EXPECT_EQ(p.x, 4.0f);
  EXPECT_EQ(p.placed_width, 27u);
  EXPECT_EQ(p.placed_height, 100u);
  EXPECT_EQ(p.orientation, 1);

  // Clearing x lets right_margin set the horizontal position from the right edge, using the scaled
  // width.
  plate.x.reset();
  plate.right_margin = 4.0f;
  plate.orientation = 6;  // low two bits count
  p = placeLogoImage(plate, c.canvas);
  EXPECT_EQ(p.orientation, 2);
  EXPECT_FLOAT_EQ(p.x, 147.35f);  // 177 - 27 x 0.95 - 4

  LogoPlate fit;
  fit.fit = true;
  // Fit scales the width to the canvas: 177 / 100 = 1.77, and centres the picture vertically.
  p = placeLogoImage(fit, c.canvas);
  EXPECT_FLOAT_EQ(p.scale, 1.77f);
  EXPECT_FLOAT_EQ(p.x, 0.0f);
  EXPECT_FLOAT_EQ(p.y, 25.105f);  // (98 - 27 x 1.77) / 2
}

TEST(PlaceLogoImage, HiddenOrUnloadedPlacesNothing) {
  GuardedCanvas c(177, 98);
  LogoPlate plate = flashPlate();
  {
    // Scoped so the NoLogo ends before the TestLogo is created.
    NoLogo none;
    EXPECT_FALSE(placeLogoImage(plate, c.canvas).valid);
  }
  TestLogo logo;
  plate.hidden = true;
  const ImagePlacement p = placeLogoImage(plate, c.canvas);
  // A hidden plate returns an invalid placement with zeroed fields even though a picture is
  // loaded.
  EXPECT_FALSE(p.valid);
  EXPECT_EQ(p.placed_width, 0u);
  EXPECT_EQ(p.x, 0.0f);
}

TEST(DrawLogoPlate, FlashRisesAndFallsAroundEachPulseBeat) {
  TestLogo logo;
  struct Case {
    float beat;
    float level;
  };
  // A quarter beat off the pulse the level is 0.5^1.5.
  const Case cases[] = {{19.0f, 1.0f}, {18.75f, 0.35355339f}, {21.25f, 0.35355339f}, {18.5f, 0.0f},
                        {19.5f, 0.0f}, {20.0f, 0.0f},         {10.0f, 0.0f}};
  // The cases fit a level of 1 at a pulse that falls to 0 half a beat either side: 18.5, 19.5 and
  // 20 give 0, and 10 is far from any pulse.
  for (const Case& k : cases) {
    GuardedCanvas c(177, 98, Color{});
    drawLogoPlate(c.canvas, flashPlate(), k.beat);
    // Lettering at full level: glow += white x glow_gain x level.
    EXPECT_NEAR(c.canvas.glowAt(letter_x, letter_y).r - 0.1f, 0.5f * k.level, 1e-5f) << k.beat;
    // The canvas colour starts black, so the green equals the tint 0.15 times the level.
    EXPECT_NEAR(c.canvas.at(letter_x, letter_y).g, 0.15f * k.level, 1e-5f) << k.beat;
  }
}

TEST(DrawLogoPlate, OverlappingFlashesTakeTheLargest) {
  TestLogo logo;
  LogoPlate plate = flashPlate();
  plate.pulse_beats = touching_beats;
  struct Case {
    float beat;
    float level;
  };
  // Halfway between two pulses both have died out; a quarter beat from one it is 0.5^1.5.
  for (const Case& k : {Case{672.5f, 0.0f}, Case{673.25f, 0.35355339f}, Case{673.0f, 1.0f}}) {
    GuardedCanvas c(177, 98, Color{});
    drawLogoPlate(c.canvas, plate, k.beat);
    // At 673.25 the next pulse is 0.75 beats away. Matching a lone pulse's 0.5^1.5 shows that the
    // larger level is taken, not the sum.
    EXPECT_NEAR(c.canvas.glowAt(letter_x, letter_y).r - 0.1f, 0.5f * k.level, 1e-5f) << k.beat;
  }
}

TEST(DrawLogoPlate, DimPlateDarkensAndLeavesGlow) {
  TestLogo logo;
  GuardedCanvas c(177, 98, Color{1.0f, 1.0f, 1.0f});
  drawLogoPlate(c.canvas, flashPlate(), 19.0f);
  // Level k = 0.3 / 0.655 = 0.458 is under the 0.55 threshold: colour x (1 - 0.75 x (1 - k / 0.55)).
  EXPECT_NEAR(c.canvas.at(plate_x, plate_y).r, 0.87456632f, 1e-5f);
  EXPECT_EQ(c.canvas.glowAt(plate_x, plate_y).r, 0.1f);
  // Dark picture pixels and the canvas beyond the picture stay as they were.
  EXPECT_EQ(c.canvas.at(38, 33).r, 1.0f);
  EXPECT_EQ(c.canvas.at(10, 10).r, 1.0f);
}

TEST(DrawLogoPlate, WithoutDarkeningTheDimPlateLightsAsLettering) {
  TestLogo logo;
  GuardedCanvas c(177, 98, Color{});
  LogoPlate plate = flashPlate();
  // With no darkening, the dim pixel is tinted and glows: 0.15 × 0.458 = 0.0687, and 0.1 + 0.5 ×
  // 0.458 = 0.329.
  plate.dim_amount = 0.0f;
  drawLogoPlate(c.canvas, plate, 19.0f);
  // Level k = 0.3 / 0.655, tint white by 0.15 x k, glow 0.5 x k on top of the canvas's 0.1.
  EXPECT_NEAR(c.canvas.at(plate_x, plate_y).r, 0.068702295f, 1e-5f);
  EXPECT_NEAR(c.canvas.glowAt(plate_x, plate_y).r, 0.32900766f, 1e-5f);
}

TEST(DrawLogoPlate, LevelAtTheThresholdIsLettering) {
  TestLogo logo;
  logo.image().cells[8 * 100 + 12] = {0.55f, 0.0f, 0.0f};
  LogoPlate plate = flashPlate();
  // With level_norm 1 the cell's red 0.55 is the level itself, exactly at the threshold, and it
  // must still count as lettering.
  plate.level_norm = 1.0f;
  GuardedCanvas c(177, 98, Color{});
  drawLogoPlate(c.canvas, plate, 19.0f);
  EXPECT_NEAR(c.canvas.glowAt(letter_x, letter_y).r, 0.1f + 0.5f * 0.55f, 1e-5f);
}

TEST(DrawLogoPlate, TurnedPlatesShowTheRightEdgeOnTopOrTheLeftEdge) {
  TestLogo logo;
  for (Color& cell : logo.image().cells) cell = Color{};
  logo.image().cells[0 * 100 + 99] = {1.0f, 1.0f, 1.0f};  // top-right corner only
  struct Case {
    uint8_t orientation;
    uint32_t x, y;  // where the corner must land, relative to the placement
  };
  // The top-right corner lands at column 99 unturned, at column 0 for orientation 1, and at (26,
  // 99) for orientations 2 and 3.
  const Case cases[] = {{0, 99, 0}, {1, 0, 0}, {2, 26, 99}, {3, 26, 99}};
  for (const Case& k : cases) {
    LogoPlate plate = flashPlate();
    plate.orientation = k.orientation;
    plate.x = 0.0f;
    plate.y_offset = -15.0f;
    // 120 rows, so a turned 100-row picture fits. Its top is (120 - 68) / 2 - 15 = 11.
    GuardedCanvas c(177, 120, Color{});
    drawLogoPlate(c.canvas, plate, 19.0f);
    uint64_t lit_count = 0, at = 0;
    for (uint64_t i = 0; i < c.canvas.pixel_count; ++i)
      if (c.canvas.glow[i].r > 0.2f) ++lit_count, at = i;
    EXPECT_EQ(lit_count, 1u) << int(k.orientation);
    EXPECT_EQ(at % 177, k.x) << int(k.orientation);
    EXPECT_EQ(at / 177, k.y + 11) << int(k.orientation);  // (120 - 68) / 2 - 15
  }
}

TEST(DimAroundLogoPlate, HowWeDreamsSecondRowMasksAllButTheLitPictureInItsWindow) {
  TestLogo logo;
  const LogoPlate& plate = dream_plates[1];
  EXPECT_TRUE(plate.fit);
  EXPECT_EQ(plate.window_beats.size(), 1u);
  EXPECT_EQ(plate.slot, 1);
  struct Case {
    float beat;
    float d;
  };
  // The dimming rises linearly from 0 at 260 to 1 at 264, holds through 275, and falls to 0 by
  // 279.
  const Case cases[] = {{259.0f, 0.0f}, {260.0f, 0.0f}, {262.0f, 0.5f}, {264.0f, 1.0f},
                        {275.0f, 1.0f}, {277.0f, 0.5f}, {279.0f, 0.0f}};
  for (const Case& k : cases) {
    GuardedCanvas c(177, 98, Color{1.0f, 1.0f, 1.0f});
    drawLogoPlate(c.canvas, plate, k.beat);
    dimAroundLogoPlate(c.canvas, plate, k.beat);
    // Corner (0, 0) lies outside the picture, so both its colour and glow are scaled by 1 - d.
    EXPECT_NEAR(c.canvas.at(0, 0).r, 1.0f - k.d, 1e-5f) << k.beat;
    EXPECT_NEAR(c.canvas.glowAt(0, 0).r, 0.1f * (1.0f - k.d), 1e-5f) << k.beat;
    // Fit: scale 1.77, left edge 0, top 25.105; picture pixel (row 13, column 5), lit plate,
    // covers canvas pixel (9, 49).
    EXPECT_EQ(c.canvas.at(9, 49).r, 1.0f) << k.beat;
    EXPECT_TRUE(c.guardsIntact());
  }
}

TEST(DrawLogoPlate, HowWeDreamsFirstRowNeitherFlashesNorMasks) {
  TestLogo logo;
  for (float beat : {224.0f, 240.0f, 264.0f, 270.0f, 296.0f}) {
    GuardedCanvas c(60, 30);
    drawLogoPlate(c.canvas, dream_plates[0], beat);
    dimAroundLogoPlate(c.canvas, dream_plates[0], beat);
    for (uint32_t y = 0; y < 30; ++y)
      for (uint32_t x = 0; x < 60; ++x) ASSERT_TRUE(sameColor(c.at(x, y), {0.25f, 0.5f, 0.75f})) << beat;
  }
}

TEST(LogoPlate, WritesOnlyInsideTheCanvasAtAnyPlacement) {
  TestLogo logo;
  const uint32_t sizes[][2] = {{1, 1}, {5, 3}, {30, 100}, {177, 98}, {120, 20}};
  for (const auto& s : sizes) {
    for (int variant = 0; variant < 6; ++variant) {
      LogoPlate plate = flashPlate();
      // Giving the plate a window makes dimAroundLogoPlate do work at these beats, alongside the
      // flash near 19.
      plate.window_beats = flash_beats;
      switch (variant) {
        // The variants push the picture past each edge, turn it, and scale it up and down. Default
        // is the plain flashPlate.
        case 1: plate.x = -40.0f; plate.orientation = 1; plate.scale = 0.95f; break;
        case 2: plate.right_margin = -30.0f; plate.orientation = 2; break;
        case 3: plate.fit = true; break;
        case 4: plate.y_offset = -60.0f; plate.scale = 2.5f; break;
        case 5: plate.y_offset = 70.0f; plate.orientation = 3; plate.scale = 0.3f; break;
        default: break;
      }
      for (float beat : {10.0f, 18.8f, 19.0f, 19.2f, 30.0f}) {
        GuardedCanvas c(s[0], s[1]);
        drawLogoPlate(c.canvas, plate, beat);
        dimAroundLogoPlate(c.canvas, plate, beat);
        EXPECT_TRUE(c.guardsIntact()) << s[0] << "x" << s[1] << " variant " << variant << " beat " << beat;
        EXPECT_TRUE(c.planesFinite());
      }
    }
  }
}

}  // namespace
