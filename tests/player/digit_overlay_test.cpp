/*
 * Checks drawBinaryOverlay, which draws binary digits and a heart onto a Surface at certain song
 * beats, together with two of its shape helpers. Each test draws onto one GuardedSurface and
 * compares it with an untouched one of the same size. changedCells lists the text cells whose
 * glyph changed, reading the upper pixel row of each two-row cell. The tests cover beats where
 * nothing may change, the layout at chosen beats, what a changed cell holds and staying inside
 * tiny surfaces. The last two check the heart's radius by direction and the digit outline's
 * distance values.
 */
#include "player/digit_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/maths.h"
#include "tests/support/guarded_surface.h"

namespace {

// seconds_per_beat turns the beats the song is written in into the time the overlay takes.
float secondsAt(float beat) { return beat * seconds_per_beat; }

struct Cells {
  std::vector<std::pair<int, int>> changed;  // (column, row)
};

// Cell row r covers pixel rows 2r and 2r+1 and keeps its glyph at the upper one; an odd last pixel
// row has no cell, so 177x98 gives 177 columns by 49 rows.
Cells changedCells(const Surface& before, const Surface& after) {
  Cells c;
  for (uint64_t r = 0; r < after.height / 2; ++r) {
    for (uint64_t x = 0; x < after.width; ++x) {
      const uint64_t up = 2 * r * after.width + x;
      if (after.glyphs[up] != before.glyphs[up]) c.changed.push_back({int(x), int(r)});
    }
  }
  return c;
}

}  // namespace

TEST(DigitOverlay, TouchesNothingOutsideItsBeats) {
  // 307.9 and 352.1 lie just outside the beats the later tests draw at; 300 and 360 lie further
  // out.
  for (float beat : {300.0f, 307.9f, 352.1f, 360.0f}) {
    GuardedSurface a(177, 98), b(177, 98);
    drawBinaryOverlay(b.surface, secondsAt(beat));
    for (uint64_t i = 0; i < 177 * 98; ++i) {
      ASSERT_EQ(a.surface.rgb[i], b.surface.rgb[i]) << beat;
      ASSERT_EQ(a.surface.glyphs[i], b.surface.glyphs[i]) << beat;
      ASSERT_EQ(a.surface.opacity[i], b.surface.opacity[i]) << beat;
    }
  }
}

TEST(DigitOverlay, ShapesAtTheirBeats) {
  // The middle column position, 88.5 for the odd width 177.
  const float mid = 177 / 2.0f;
  {  // two digits apart, one each side of the middle
    GuardedSurface a(177, 98), b(177, 98);
    drawBinaryOverlay(b.surface, secondsAt(310.0f));
    const Cells c = changedCells(a.surface, b.surface);
    int left = 0, right = 0, near_middle = 0;
    for (auto [x, r] : c.changed) {
      if (x < mid - 20) {
        ++left;
      } else if (x > mid + 20) {
        ++right;
      } else {
        ++near_middle;
      }
    }
    // At beat 310 each side gets more than ten changed cells, and no cell within 20 columns of the
    // middle changes.
    EXPECT_GT(left, 10);
    EXPECT_GT(right, 10);
    EXPECT_EQ(near_middle, 0);
  }
  {  // "01" joined, centred
    GuardedSurface a(177, 98), b(177, 98);
    drawBinaryOverlay(b.surface, secondsAt(346.0f));
    const Cells c = changedCells(a.surface, b.surface);
    ASSERT_GT(c.changed.size(), 20u);
    int lo = 1 << 30, hi = -1;
    for (auto [x, r] : c.changed) lo = std::min(lo, x), hi = std::max(hi, x);
    // (lo + hi + 1) / 2 is the centre of the changed columns: lo 80 and hi 96 give 88.5, exactly
    // the middle.
    EXPECT_NEAR((lo + hi + 1) / 2.0f, mid, 2.0f);
  }
  {  // the heart: centred, wider in its upper half
    GuardedSurface a(177, 98), b(177, 98);
    drawBinaryOverlay(b.surface, secondsAt(350.5f));
    const Cells c = changedCells(a.surface, b.surface);
    ASSERT_GT(c.changed.size(), 20u);
    int lo = 1 << 30, hi = -1, top = 1 << 30, bottom = -1;
    for (auto [x, r] : c.changed) {
      lo = std::min(lo, x), hi = std::max(hi, x), top = std::min(top, r), bottom = std::max(bottom, r);
    }
    EXPECT_NEAR((lo + hi + 1) / 2.0f, mid, 2.0f);
    const float centre_row = (top + bottom) / 2.0f;
    int upper_width = 0, lower_width = 0;
    for (int r = top; r <= bottom; ++r) {
      int w = 0;
      for (auto [x, rr] : c.changed) w += rr == r;
      // Rows above the centre row count toward upper_width; each half keeps the width of its
      // widest row.
      int& half = r < centre_row ? upper_width : lower_width;
      half = std::max(half, w);
    }
    EXPECT_GT(upper_width, lower_width);
  }
}

TEST(DigitOverlay, ChangedCellsCarryAFixedDigitOverBlack) {
  // The first glyph seen in each cell over all sampled beats; zero means not yet seen, which no
  // digit glyph equals.
  std::vector<uint32_t> glyph_of(177 * 49, 0);
  // Steps of 1.37 beats sample many fractional beats inside the overlay's span.
  for (float beat = 309.0f; beat < 352.0f; beat += 1.37f) {
    GuardedSurface a(177, 98), b(177, 98);
    drawBinaryOverlay(b.surface, secondsAt(beat));
    for (auto [x, r] : changedCells(a.surface, b.surface).changed) {
      const uint64_t up = uint64_t(2 * r) * 177 + uint64_t(x), lo = up + 177;
      const uint32_t g = b.surface.glyphs[up];
      ASSERT_TRUE(g == '0' || g == '1');
      uint32_t& seen = glyph_of[uint64_t(r) * 177 + uint64_t(x)];
      if (seen) {
        // A cell shows the same digit at every sampled beat it is drawn.
        ASSERT_EQ(seen, g) << "cell " << x << "," << r;
      }
      seen = g;
      // A changed cell has a black lower half and a fully opaque upper half.
      EXPECT_EQ(b.surface.rgb[lo], Rgb8{});
      EXPECT_EQ(b.surface.opacity[up], 255);
      // Upper colour: the two pixels' light summed and scaled by at most 1.125.
      const Rgb8 U = a.surface.rgb[up], L = a.surface.rgb[lo], got = b.surface.rgb[up];
      EXPECT_LE(got.r, std::min(int(std::floor((U.r + L.r) * 1.125f)), 255));
      EXPECT_LE(got.g, std::min(int(std::floor((U.g + L.g) * 1.125f)), 255));
    }
  }
}

TEST(DigitOverlay, SmallSurfacesStayInside) {
  const struct {
    uint64_t w, h;
  } sizes[] = {{1, 2}, {3, 1}, {7, 98}, {200, 98}, {1, 1}};
  for (auto size : sizes) {
    for (float beat = 308.0f; beat < 353.0f; beat += 0.5f) {
      GuardedSurface s(size.w, size.h);
      drawBinaryOverlay(s.surface, secondsAt(beat));
      // guardsIntact fails on any write outside the surface's buffers.
      ASSERT_TRUE(s.guardsIntact()) << size.w << "x" << size.h << " at beat " << beat;
    }
  }
}

TEST(DigitOverlay, HeartRadiusByDirection) {
  const HeartPulseShape shape{15.0f, 0.0f, 12.0f, 0.12f, 0.0f, 8.0f, 1.0f};
  // pi/2 points down the screen, where the heart has its tip; -pi/2 points up into the notch.
  EXPECT_NEAR(heartRadius(shape, 0.0f, pi / 2.0f), 16.8f, 0.1f);   // straight down: the tip
  EXPECT_NEAR(heartRadius(shape, 0.0f, -pi / 2.0f), 5.45f, 0.15f);  // straight up: the notch
  // The radius stays positive all the way round.
  for (float angle = -3.1f; angle < 3.1f; angle += 0.01f) EXPECT_GT(heartRadius(shape, 0.0f, angle), 0.0f);
  for (float angle : {0.3f, 1.0f, 2.2f}) {
    // Angles a and pi - a mirror each other across the vertical axis, so the heart must be
    // symmetric left to right.
    EXPECT_NEAR(heartRadius(shape, 0.0f, angle), heartRadius(shape, 0.0f, pi - angle), 0.05f) << angle;
  }
}

TEST(DigitOverlay, OutlineDistances) {
  // "0" row 0 lights columns 2..5, rows 1..5 light columns 1 and 2; "1" starts at column 11.
  const struct {
    float u, v, want;
  } cases[] = {
      {2.0f, 0.5f, 0.0f},   // on the left edge of pixel (2, 0)
      {1.5f, 1.5f, 0.25f},  // inside pixel (1, 1), half a unit from its left edge
      {0.5f, 0.5f, 0.5f},   // outside, nearest the corner (1, 1)
      {-1.0f, 4.0f, 4.0f},  // left of the bitmap, two units from column 1's edge
      {8.0f, 4.5f, 1.0f},   // between the digits: one unit from the '0''s right edge
  };
  // The wanted values are squared distances: half a unit gives 0.25, the corner case 0.5² + 0.5² =
  // 0.5, and two units give 4.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(binaryOutlineDistance(c.u, c.v), c.want) << c.u << "," << c.v;
}
