#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/row_workers.h"
#include "scenes/scenes.h"
#include "tests/support/guarded_canvas.h"

namespace {

// The demo time of scene beat b (the scene starts at 152.57143 s).
float timeAt(float b) { return 152.57143f + b * 60.0f / 140.0f; }

TEST(TheDeep, BeforeTheStartOnlyTheGreyAndNoFlash) {
  for (float b : {-1.0f, -0.5f, -0.01f}) {
    GuardedCanvas g(60, 40);
    renderTheDeep(g.canvas, timeAt(b));
    EXPECT_EQ(g.canvas.fade, 0.0f) << b;
    for (uint64_t i = 0; i < g.canvas.pixel_count; ++i) {
      const Color c = g.canvas.glow[i];
      ASSERT_TRUE(c.r == 0.0f && c.g == 0.0f && c.b == 0.0f) << b << " at " << i;
    }
  }
}

TEST(TheDeep, WhiteFlashOnTheFirstTwoBeats) {
  struct Case {
    float b, fade;
  };
  const Case cases[] = {{0.5f, 0.0639279f}, {1.0f, 0.25f}, {1.5f, 0.25f * 0.0639279f}, {3.0f, 0.0f}};
  for (const Case& c : cases) {
    GuardedCanvas g(30, 20);
    renderTheDeep(g.canvas, timeAt(c.b));
    EXPECT_NEAR(g.canvas.fade, c.fade, 2e-4f) << c.b;
    if (c.fade > 0.0f) {
      EXPECT_TRUE(sameColor(g.canvas.fade_color, {1.0f, 1.0f, 1.0f}));
    }
  }
}

// From beat 34 the horizon sits above the screen: magenta everywhere but the top rows, which
// the wavy line still reaches, and the amber letters of the last card.
TEST(TheDeep, AllMagentaBelowTheHorizonAtTheEnd) {
  GuardedCanvas g(177, 98);
  renderTheDeep(g.canvas, timeAt(34.0f));
  int checked = 0;
  for (uint32_t y = uint32_t(0.15f * 98) + 1; y < 98; ++y)
    for (uint32_t x = 0; x < 177; ++x) {
      if (g.canvas.mask[y * 177 + x]) continue;
      const Color c = g.at(x, y);
      ASSERT_NEAR(c.g, 0.3f * c.r, 1e-5f + 1e-5f * c.r) << x << "," << y;
      ASSERT_NEAR(c.b, 0.8f * c.r, 1e-5f + 1e-5f * c.r) << x << "," << y;
      ++checked;
    }
  EXPECT_GT(checked, 10000);
}

TEST(TheDeep, AnyCanvasSizeStaysInsideAndFinite) {
  struct Case {
    uint32_t w, h;
    float b;
  };
  std::vector<Case> cases;
  for (float b : {-0.5f, 0.5f, 12.0f, 16.0f, 25.0f, 34.0f}) {
    cases.push_back({1, 1, b});
    cases.push_back({7, 3, b});
  }
  // Just over the size of the static planes: no discs and no fringe.
  cases.push_back({0, 4, 0.5f});
  cases.push_back({600, 550, 4.0f});
  cases.push_back({600, 550, 12.0f});
  for (const Case& c : cases) {
    GuardedCanvas g(c.w, c.h);
    renderTheDeep(g.canvas, timeAt(c.b));
    EXPECT_TRUE(g.guardsIntact()) << c.w << "x" << c.h << " at " << c.b;
    EXPECT_TRUE(g.planesFinite()) << c.w << "x" << c.h << " at " << c.b;
  }
}

int failingStart(void* (*)(void*), void*, uint64_t*) { return 11; }

TEST(TheDeep, SameFrameWhenNoThreadStarts) {
  for (float b : {2.5f, 20.0f}) {
    GuardedCanvas threaded(50, 31), alone(50, 31);
    setRowWorkerHooks(+[] { return 4; }, nullptr);
    renderTheDeep(threaded.canvas, timeAt(b));
    setRowWorkerHooks(+[] { return 4; }, failingStart);
    renderTheDeep(alone.canvas, timeAt(b));
    setRowWorkerHooks(nullptr, nullptr);
    const size_t bytes = threaded.canvas.pixel_count * sizeof(Color);
    EXPECT_EQ(std::memcmp(threaded.canvas.color, alone.canvas.color, bytes), 0) << b;
    EXPECT_EQ(std::memcmp(threaded.canvas.glow, alone.canvas.glow, bytes), 0) << b;
  }
}

// The discs' trails are kept from frame to frame: a frame must not depend on the frames before
// it, whether played forward, sought back or after another canvas size.
TEST(TheDeep, SameFrameWhateverCameBefore) {
  for (float b : {14.0f, 8.0f, 15.0f, 15.1f, 2.0f, 12.5f}) {
    GuardedCanvas after_others(40, 30), fresh(40, 30), other_size(41, 30);
    renderTheDeep(after_others.canvas, timeAt(b));
    renderTheDeep(other_size.canvas, timeAt(b));  // starts the trails afresh
    renderTheDeep(fresh.canvas, timeAt(b));
    const size_t bytes = fresh.canvas.pixel_count * sizeof(Color);
    EXPECT_EQ(std::memcmp(after_others.canvas.color, fresh.canvas.color, bytes), 0) << b;
    EXPECT_EQ(std::memcmp(after_others.canvas.glow, fresh.canvas.glow, bytes), 0) << b;
  }
}

}  // namespace
