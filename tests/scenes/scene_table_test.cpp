// Every scene of the scene table, as the sequencer calls it, over the whole stretch of the timeline
// that draws it (the transition in, its own entry, the transition out and a flash's afterglow), on
// canvases of awkward sizes: nothing may be written outside the canvas and no plane may hold a
// value that is not finite. A scene that lands later is covered the day it joins the table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/timeline.h"
#include "tests/support/guarded_canvas.h"
#include "tests/support/test_logo.h"

namespace {

constexpr float song_end_s = 300.0f;  // beat 700
constexpr float bar_s = 240.0f / 140.0f;

// Times at which the timeline draws scene s: spread evenly over each stretch, with its edges.
std::vector<float> timesOf(uint64_t s) {
  std::vector<float> times;
  for (int k = 0; k < timeline_count; ++k) {
    if (timeline[k].scene_index != s) continue;
    const float begin = k == 0 ? -1.0f : transitionStart(timeline[k]);
    float end = song_end_s;
    if (k + 1 < timeline_count) {
      end = timeline[k + 1].start_s;
      const TransitionKind out = transitionKind(timeline[k + 1]);
      if (out == TransitionKind::flash_blend || out == TransitionKind::block_dissolve_glow) end += bar_s;
      times.push_back(transitionStart(timeline[k + 1]));
    }
    times.push_back(timeline[k].start_s);
    constexpr int steps = 14;
    for (int i = 0; i <= steps; ++i) times.push_back(begin + (end - begin) * float(i) / float(steps));
    times.push_back(std::nextafter(end, begin));
  }
  return times;
}

TEST(SceneTable, EveryScenePaintsOnlyInsideItsCanvasAcrossItsSpan) {
  TestLogo logo0(0), logo1(1);
  const uint32_t sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {31, 17}, {99, 71}, {177, 98}, {260, 150}, {4096, 2}};
  for (uint64_t s = 0; s < uint64_t(scene_count); ++s) {
    const std::vector<float> times = timesOf(s);
    ASSERT_FALSE(times.empty()) << scene_table[s].name << " is not on the timeline";
    for (const auto& size : sizes) {
      GuardedCanvas c(size[0], size[1]);
      for (float t : times) {
        beginCanvasFrame(c.canvas);
        c.canvas.fade = 0.0f;
        scene_table[s].render(c.canvas, t);
        ASSERT_TRUE(c.guardsIntact()) << scene_table[s].name << " " << size[0] << "x" << size[1] << " t " << t;
        ASSERT_TRUE(c.planesFinite()) << scene_table[s].name << " " << size[0] << "x" << size[1] << " t " << t;
      }
    }
  }
}

}  // namespace
