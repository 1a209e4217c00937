#include "scenes/opening/stretch_scroller.h"

#include <gtest/gtest.h>

#include "assets/raster_bars_tables.h"
#include "tests/support/guarded_canvas.h"

namespace {

constexpr Color marker{0.25f, 0.5f, 0.75f};

class StretchScrollerTest : public testing::Test {
 protected:
  Canvas& make(uint32_t w, uint32_t h) {
    if (canvas) destroyCanvas(canvas);
    canvas = *createCanvas(alloc, w, h);
    std::fill_n(canvas->color, canvas->pixel_count, marker);
    return *canvas;
  }
  bool changed(uint32_t x, uint32_t y) const {
    const Color p = canvas->color[uint64_t(y) * canvas->width + x];
    return p.r != marker.r || p.g != marker.g || p.b != marker.b;
  }
  void TearDown() override {
    if (canvas) destroyCanvas(canvas);
  }
  GeneralAllocator alloc;
  Canvas* canvas = nullptr;
};

// Early on only the leading spaces are on screen: nothing is drawn, not even the band.
TEST_F(StretchScrollerTest, LeadingSpacesDrawNothing) {
  make(177, 98);
  drawStretchScroller(*canvas, 0.1f, 0.05f);
  for (uint32_t y = 0; y < 98; ++y) {
    for (uint32_t x = 0; x < 177; ++x) ASSERT_FALSE(changed(x, y)) << x << "," << y;
  }
}

// At P 6 the stretch index is 7 (all rows unstretched): the line is 16 pixels tall from row
// 83 - 8 = 75, the band covers rows 74..89, and only a comma or semicolon reaches row 90.
TEST_F(StretchScrollerTest, UnstretchedLineSitsOnItsBand) {
  make(177, 98);
  drawStretchScroller(*canvas, 6.0f, 2.0f);
  int drawn = 0;
  for (uint32_t y = 0; y < 98; ++y) {
    for (uint32_t x = 0; x < 177; ++x) {
      if (!changed(x, y)) continue;
      ++drawn;
      EXPECT_GE(y, 74u) << x;
      EXPECT_LE(y, 90u) << x;
    }
  }
  EXPECT_GT(drawn, 0);
  // Right of the first letters the band is grey wherever no stroke lies.
  int grey = 0;
  for (uint32_t x = 0; x < 177; ++x) {
    const Color p = canvas->color[74u * 177u + x];
    grey += p.r == band_grey.r && p.g == band_grey.g && p.b == band_grey.b;
  }
  EXPECT_GT(grey, 0);
}

// At P 8.6 (index 20) rows 3..7 stretch by 1, 2, 3, 4, 3 (S = 13): the line starts at row
// 83 - 14 = 69, the band one row above; glyph row 6 lands on rows 91..92 and the band ends on 93
// (no comma is on screen, and row 7 of every other glyph is blank).
TEST_F(StretchScrollerTest, StretchedLineGrowsDownFromItsTop) {
  make(177, 98);
  drawStretchScroller(*canvas, 8.6f, 3.0f);
  uint32_t top = 98, bottom = 0;
  for (uint32_t y = 0; y < 98; ++y) {
    for (uint32_t x = 0; x < 177; ++x) {
      if (changed(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  EXPECT_EQ(top, 68u);
  EXPECT_EQ(bottom, 93u);
}

TEST(StretchScroller, SmallCanvasesAreClipped) {
  for (auto [w, h] : {std::pair{1u, 1u}, {5u, 3u}, {30u, 12u}, {177u, 40u}, {40u, 200u}}) {
    GuardedCanvas g(w, h);
    for (float P = 0.0f; P < 32.0f; P += 0.23f) {
      drawStretchScroller(g.canvas, P, P * 0.43f);
      ASSERT_TRUE(g.guardsIntact()) << w << "x" << h << " at " << P;
      ASSERT_TRUE(g.planesFinite()) << w << "x" << h << " at " << P;
    }
  }
}

}  // namespace
