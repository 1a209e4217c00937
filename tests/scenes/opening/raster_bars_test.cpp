#include "scenes/opening/raster_bars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "assets/raster_bars_tables.h"
#include "engine/pictures.h"
#include "scenes/scenes.h"
#include "tests/support/guarded_canvas.h"
#include "tests/support/test_logo.h"

namespace {

constexpr Color marker{0.25f, 0.5f, 0.75f};
constexpr Color red{1.0f, 0.0f, 0.0f};

// Demo seconds at beat B of the scene (beat 0 at 63.428574 s).
float sceneTime(float B) { return 63.428574f + B * 0.42857143f; }

bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

class RasterBarsTest : public testing::Test {
 protected:
  Canvas& make(uint32_t w, uint32_t h) {
    if (canvas) destroyCanvas(canvas);
    canvas = *createCanvas(alloc, w, h);
    std::fill_n(canvas->color, canvas->pixel_count, marker);
    return *canvas;
  }
  Color at(uint32_t x, uint32_t y) const { return canvas->color[uint64_t(y) * canvas->width + x]; }
  // Pixels of colour c inside [x0, x1) x [y0, y1).
  int count(Color c, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    int n = 0;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) n += same(at(x, y), c);
    }
    return n;
  }
  void TearDown() override {
    if (canvas) destroyCanvas(canvas);
  }
  GeneralAllocator alloc;
  Canvas* canvas = nullptr;
};

TEST_F(RasterBarsTest, Glyph2xClipsANegativeStartInsteadOfShifting) {
  make(20, 4);
  const uint8_t column1[8] = {0x40, 0x40, 0, 0, 0, 0, 0, 0};  // only column 1 lit
  drawGlyph2x(*canvas, -3, 0, column1, red, false, 1.0f, 0.0f);
  // Column 1 covers pixels -1 and 0: only pixel 0 is painted, nothing lands at 1.
  EXPECT_TRUE(same(at(0, 0), red));
  EXPECT_TRUE(same(at(1, 0), marker));
  EXPECT_TRUE(same(at(0, 3), red));

  make(20, 4);
  const uint8_t full[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  drawGlyph2x(*canvas, -3, -14, full, red, false, 1.0f, 0.0f);
  // Column 7 ends at pixel 12; only glyph row 7 (pixel rows 0 and 1) is on the canvas.
  EXPECT_EQ(count(red, 0, 0, 20, 4), 13 * 2);
  EXPECT_TRUE(same(at(12, 1), red));
  EXPECT_TRUE(same(at(13, 0), marker));
  EXPECT_TRUE(same(at(0, 2), marker));
}

TEST_F(RasterBarsTest, Glyph2xInvertsAndBlends) {
  make(16, 16);
  const uint8_t one[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
  drawGlyph2x(*canvas, 0, 0, one, red, true, 1.0f, 0.0f);
  EXPECT_TRUE(same(at(0, 0), marker));  // the lit bit stays clear when inverted
  EXPECT_TRUE(same(at(2, 0), red));
  EXPECT_EQ(count(red, 0, 0, 16, 16), 256 - 4);
  make(4, 4);
  drawGlyph2x(*canvas, 0, 0, one, red, false, 0.5f, 0.0f);
  EXPECT_FLOAT_EQ(at(0, 0).r, 0.625f);
  EXPECT_FLOAT_EQ(at(0, 0).g, 0.25f);
}

// Before the scene starts (during the incoming wipe) the boot screen shows READY. and the
// cursor where RUN will be typed; four beats later RUN is typed a letter a beat.
TEST_F(RasterBarsTest, BootScreenTypesRunALetterABeat) {
  make(177, 98);
  const uint32_t y_ready = 33 + 11;  // (98 - 32) / 2 + trunc(0.37 * 30)
  const uint32_t y_run = y_ready + 16;
  renderRasterBars(*canvas, sceneTime(-3.0f));  // frac 0: cursor shown
  EXPECT_GT(count(boot_ink, 15, y_ready, 111, y_ready + 16), 100);
  EXPECT_EQ(count(boot_ink, 15, y_run, 31, y_run + 16), 256);  // the cursor
  EXPECT_EQ(count(boot_ink, 31, y_run, 177, y_run + 16), 0);
  EXPECT_EQ(count(boot_background, 0, 0, 177, y_ready), 177 * y_ready);  // no border yet, no tiles

  struct Typed {
    float B;
    uint32_t letters;
  };
  for (Typed c : {Typed{4.2f, 1}, Typed{5.2f, 2}, Typed{6.2f, 3}, Typed{8.2f, 3}}) {
    renderRasterBars(*canvas, sceneTime(c.B));
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t x = 15 + 16 * i;
      const int ink = count(boot_ink, x, y_run, x + 16, y_run + 16);
      if (i < c.letters) {
        EXPECT_GT(ink, 20) << c.B << " letter " << i;
        EXPECT_LT(ink, 256) << c.B << " letter " << i;
      } else {
        // Before beat 6 the cursor follows the last letter; from beat 6 it is below.
        EXPECT_EQ(ink, c.B < 6.0f && i == c.letters ? 256 : 0) << c.B << " cell " << i;
      }
    }
    // Rows from 86 on belong to the bottom border.
    EXPECT_EQ(count(boot_ink, 15, y_ready + 32, 31, 86), c.B >= 6.0f ? 160 : 0) << c.B;
  }
}

// Tiles fill two rows on the default canvas; once more tiles are due than fit, the loop still
// walks only the table, so nothing lands between the second row and READY.
TEST_F(RasterBarsTest, TilesStayInsideTheirTable) {
  make(177, 98);
  renderRasterBars(*canvas, sceneTime(9.95f));  // 19.7 tiles due, 18 in the table
  EXPECT_LT(count(boot_background, 15, 6, 159, 38), 144 * 32);
  EXPECT_EQ(count(boot_background, 5, 38, 172, 44), 167 * 6);

  make(45, 98);  // narrower than 46: no tiles
  renderRasterBars(*canvas, sceneTime(9.0f));
  EXPECT_EQ(count(boot_background, 5, 12, 40, 38), 35 * 26);

  make(177, 70);  // READY. at row 19: one row of tiles only
  renderRasterBars(*canvas, sceneTime(9.5f));
  EXPECT_LT(count(boot_background, 15, 12, 159, 22), 144 * 10);
}

TEST_F(RasterBarsTest, BorderOpensSidesThenTopAndBottom) {
  make(177, 98);
  renderRasterBars(*canvas, sceneTime(12.0f));  // P 2: full border
  EXPECT_TRUE(same(at(88, 0), boot_ink));
  EXPECT_TRUE(same(at(0, 50), boot_ink));
  EXPECT_TRUE(same(at(176, 50), boot_ink));
  renderRasterBars(*canvas, sceneTime(14.1f));  // P 4.1: sides flash white
  EXPECT_GT(at(0, 50).r, boot_ink.r + 0.1f);
  renderRasterBars(*canvas, sceneTime(15.0f));  // P 5: sides open
  EXPECT_FALSE(same(at(0, 50), boot_ink));
  EXPECT_TRUE(same(at(88, 0), boot_ink));
  renderRasterBars(*canvas, sceneTime(27.0f));  // P 17: all open
  EXPECT_FALSE(same(at(88, 0), boot_ink));
  EXPECT_FALSE(same(at(88, 97), boot_ink));
}

// The colour plane is a function of the size and the time only: what ran before makes no
// difference.
TEST_F(RasterBarsTest, FramesDependOnlyOnTheTime) {
  for (float B : {-2.0f, 5.5f, 11.3f, 15.0f, 23.7f, 35.2f, 41.9f}) {
    make(90, 60);
    renderRasterBars(*canvas, sceneTime(B));
    std::vector<Color> fresh(canvas->color, canvas->color + canvas->pixel_count);
    make(90, 60);
    renderRasterBars(*canvas, sceneTime(B + 7.0f));
    renderRasterBars(*canvas, sceneTime(B));
    EXPECT_EQ(std::memcmp(fresh.data(), canvas->color, fresh.size() * sizeof(Color)), 0) << B;
  }
}

// The whole span (beat 142 to 190 of the song) on awkward sizes, with a logo larger than the
// canvas whose blue is infinite: nothing is written outside the canvas and no colour turns NaN.
// The logo slot is restored however the test ends.
TEST(RasterBars, WholeSpanOnSmallAndOddCanvases) {
  TestLogo slot(0);
  LogoImage& logo = slot.image();
  logo.rows = 64;
  for (uint64_t i = 0; i < logo.width * logo.rows; ++i) logo.cells[i] = {0.9f, 0.4f, INFINITY};
  for (auto [w, h] : {std::pair{1u, 1u}, {2u, 3u}, {20u, 10u}, {45u, 30u}, {177u, 98u}, {260u, 150u}}) {
    GuardedCanvas g(w, h);
    for (float B = -6.0f; B < 42.0f; B += 0.29f) {
      beginCanvasFrame(g.canvas);
      renderRasterBars(g.canvas, sceneTime(B));
      ASSERT_TRUE(g.guardsIntact()) << w << "x" << h << " at " << B;
      for (uint64_t i = 0; i < g.canvas.pixel_count; ++i)
        ASSERT_FALSE(std::isnan(g.canvas.color[i].r) || std::isnan(g.canvas.color[i].b)) << w << "x" << h;
    }
  }
}

}  // namespace
