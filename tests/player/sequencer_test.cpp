#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/sequencer.h"
#include "player/transitions.h"
#include "tests/support/failing_allocator.h"

namespace {

// What a fake scene saw when it was called.
struct SceneCall {
  int scene;
  Canvas* canvas;
  float t;
  float glow_in;  // glow of pixel 0 on entry: 0 after a reset, the scene's own value when carried
  float fade_in;
};

std::vector<SceneCall> calls;

float sceneGlow(int scene) { return float(scene + 1) / 16.0f; }
Color sceneColor(int scene) { return {float(scene) / 16.0f, 0.5f, 1.0f - float(scene) / 16.0f}; }

// Leaves glow untouched from frame to frame (no blur, no decay) so carried light is exact.
template <int Scene>
void fakeScene(Canvas& c, float t) {
  calls.push_back({Scene, &c, t, c.glow[0].r, c.fade});
  c.glow_blur = false;
  c.glow_decay = 1.0f;
  c.fade = 0.25f;
  for (uint64_t i = 0; i < c.pixel_count; ++i) {
    c.color[i] = sceneColor(Scene);
    c.glow[i] = {sceneGlow(Scene), sceneGlow(Scene), sceneGlow(Scene)};
  }
}

const SceneEntry fake_scenes[scene_count] = {
    {"s0", fakeScene<0>},   {"s1", fakeScene<1>}, {"s2", fakeScene<2>},   {"s3", fakeScene<3>},
    {"s4", fakeScene<4>},   {"s5", fakeScene<5>}, {"s6", fakeScene<6>},   {"s7", fakeScene<7>},
    {"s8", fakeScene<8>},   {"s9", fakeScene<9>}, {"s10", fakeScene<10>}, {"s11", fakeScene<11>},
    {"s12", fakeScene<12>},
};

class Sequencer : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    clock.fixed_mode = true;
    demo.allocator = &alloc;
    demo.clock = &clock;
    demo.scenes = fake_scenes;
    Result<Canvas*> c = createCanvas(alloc, 6, 4);
    ASSERT_TRUE(c.ok());
    out = c.value();
  }
  void TearDown() override {
    destroyTransitionCanvases(demo);
    destroyCanvas(out);
    EXPECT_EQ(alloc.inner.live(), 0u);
  }
  // Renders the frame at t and returns the scene calls it made.
  std::vector<SceneCall> frame(float t) {
    calls.clear();
    clock.fixed_time = t;
    Status s = renderFrame(demo, *out);
    EXPECT_TRUE(s.ok());
    return calls;
  }

  FailingAllocator alloc;
  Clock clock;
  Demo demo;
  Canvas* out = nullptr;
};

TEST(Timeline, EntryAndTransitionAroundEveryStart) {
  struct Case {
    float t;
    int64_t entry;
    int64_t next;
  };
  const Case cases[] = {
      {-5.0f, 0, -1},       {0.0f, 0, -1},         {5.1f, 0, -1},         {5.2f, 0, 1},
      {6.85f, 0, 1},        {6.857143f, 1, -1},    {11.99f, 1, -1},       {12.1f, 1, 2},
      {13.714286f, 2, -1},  {60.8f, 2, -1},        {61.0f, 2, 3},         {63.42f, 2, 3},
      {63.428574f, 3, -1},  {79.7f, 3, -1},        {79.8f, 3, 4},         {81.428574f, 4, -1},
      {95.99f, 4, -1},      {96.1f, 4, 5},         {97.71429f, 5, -1},    {123.4f, 5, -1},
      {123.5f, 5, 6},       {125.14286f, 6, -1},   {152.1f, 6, -1},       {152.2f, 6, 7},
      {152.57143f, 7, -1},  {167.1f, 7, -1},       {167.2f, 7, 8},        {168.85715f, 8, -1},
      {201.8f, 8, -1},      {201.85715f, 9, -1},   {224.5f, 9, -1},       {224.57143f, 10, -1},
      {225.0f, 10, -1},     {262.2f, 10, -1},      {262.3f, 10, 11},      {264.0f, 11, -1},
      {275.1f, 11, -1},     {275.2f, 11, 12},      {276.85715f, 12, -1},  {300.0f, 12, -1},
      {1000.0f, 12, -1},
  };
  for (const Case& c : cases) {
    TimelinePosition pos = locateTime(timeline, c.t, 140.0f);
    EXPECT_EQ(pos.entry, c.entry) << "t = " << c.t;
    EXPECT_EQ(pos.next, c.next) << "t = " << c.t;
  }
  // The window opens exactly at start - length and closes just before the start.
  for (int k = 1; k < timeline_count; ++k) {
    const float s0 = timeline[k].start_s - timeline[k].transition_s;
    const bool has = timeline[k].kind != uint8_t(TransitionKind::cut);
    EXPECT_EQ(locateTime(timeline, s0, 140.0f).next, has ? k : -1) << "entry " << k;
    EXPECT_EQ(locateTime(timeline, std::nextafter(timeline[k].start_s, 0.0f), 140.0f).next, has ? k : -1)
        << "entry " << k;
    if (has) {
      EXPECT_EQ(locateTime(timeline, std::nextafter(s0, 0.0f), 140.0f).next, -1) << "entry " << k;
    }
  }
}

TEST(Timeline, ProgressSmoothingAndBeats) {
  struct Case {
    float t;
    float p, n, beat;
  };
  const Case cases[] = {
      {6.0f, 0.5f, 0.5f, 2.0f},                // crossfade into entry 1, halfway
      {5.142857f + 0.4285714f, 0.25f, 0.15625f, 1.0f},
      {61.5f, 0.25f, 0.15625f, 1.5f},          // the 6-beat wipe into entry 3
      {152.25f, 0.25f, 0.15625f, 0.25f},      // the 1-beat crossfade into entry 7
  };
  for (const Case& c : cases) {
    TimelinePosition pos = locateTime(timeline, c.t, 140.0f);
    ASSERT_NE(pos.next, -1) << "t = " << c.t;
    EXPECT_NEAR(pos.progress, c.p, 1e-4f) << "t = " << c.t;
    EXPECT_NEAR(pos.n, c.n, 1e-4f) << "t = " << c.t;
    EXPECT_NEAR(pos.beat, c.beat, 1e-4f) << "t = " << c.t;
  }
}

TEST(Timeline, TransitionOfNoLengthIsFullyIn) {
  TimelineEntry short_timeline[timeline_count];
  for (int k = 0; k < timeline_count; ++k) short_timeline[k] = timeline[k];
  short_timeline[1].transition_s = 0.00005f;
  TimelinePosition pos = locateTime(short_timeline, 6.857143f - 0.00002f, 140.0f);
  EXPECT_EQ(pos.next, 1);
  EXPECT_EQ(pos.n, 1.0f);
}

// For one bar after an entry that flashed in, the entry before it is drawn again for its light.
TEST(Timeline, AfterglowForOneBarAfterAFlash) {
  struct Case {
    float t;
    int64_t entry, afterglow;
    float weight;
  };
  const Case cases[] = {
      {125.5f, 6, 5, 0.62673f},         // (1 - 0.357 / 1.714)^2 after heart in the data flashed in
      {125.14286f, 6, 5, 1.0f},          // the first instant
      {126.86f, 6, -1, 0.0f},            // one bar on
      {277.0f, 12, 11, 0.84028f},        // the last entry flashes in too
      {14.0f, 2, -1, 0.0f},              // a crossfade leaves no afterglow
      {81.0f, 3, -1, 0.0f},              // inside the flash itself the transition draws both
  };
  for (const Case& c : cases) {
    const TimelinePosition pos = locateTime(timeline, c.t, 140.0f);
    EXPECT_EQ(pos.entry, c.entry) << c.t;
    EXPECT_EQ(pos.afterglow, c.afterglow) << c.t;
    EXPECT_NEAR(pos.afterglow_weight, c.weight, 1e-4f) << c.t;
  }
}

TEST(Timeline, TablesMatchTheShow) {
  const uint64_t scenes[timeline_count] = {0, 1, 2, 3, 7, 9, 10, 12, 4, 5, 6, 11, 8};
  const int beats[timeline_count] = {0, 16, 32, 148, 190, 228, 292, 356, 394, 471, 524, 616, 646};
  const int lengths[timeline_count] = {0, 4, 4, 6, 4, 4, 4, 1, 4, 0, 0, 4, 4};
  const uint8_t kinds[timeline_count] = {0, 1, 1, 3, 4, 8, 4, 1, 2, 0, 0, 2, 4};
  for (int k = 0; k < timeline_count; ++k) {
    EXPECT_EQ(timeline[k].scene_index, scenes[k]);
    EXPECT_EQ(timeline[k].start_s, float(beats[k]) * (60.0f / 140.0f)) << "entry " << k;
    EXPECT_EQ(timeline[k].transition_s, float(lengths[k]) * (60.0f / 140.0f)) << "entry " << k;
    EXPECT_EQ(timeline[k].kind, kinds[k]);
  }
  const int marks[chapter_count] = {0, 148, 228, 292, 356, 394, 616, 646};
  for (int k = 0; k < chapter_count; ++k) EXPECT_EQ(chapter_marks[k], float(marks[k]) * (60.0f / 140.0f));
  EXPECT_STREQ(scene_table[0].name, "intro (SCENE-1)");
  EXPECT_STREQ(scene_table[12].name, "the deep (SCENE-5)");
}

// The ordered-dither matrix built by doubling: each cell M of the smaller one becomes
// 4M, 4M + 2 over 4M + 3, 4M + 1.
TEST(Bayer8, EqualsTheRecursiveConstruction) {
  int m[8][8] = {{0}};
  for (int n = 1; n < 8; n *= 2) {
    int next[8][8] = {{0}};
    const int offset[2][2] = {{0, 2}, {3, 1}};
    for (int y = 0; y < 2 * n; ++y)
      for (int x = 0; x < 2 * n; ++x) next[y][x] = 4 * m[y % n][x % n] + offset[y / n][x / n];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) m[y][x] = next[y][x];
  }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(bayer8[y][x], m[y][x]) << "row " << y << " column " << x;
}

TEST_F(Sequencer, CallsTheCurrentAndIncomingSceneWithTheSameTime) {
  std::vector<SceneCall> c = frame(6.0f);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].scene, 0);
  EXPECT_EQ(c[1].scene, 1);
  EXPECT_EQ(c[0].t, 6.0f);
  EXPECT_EQ(c[1].t, 6.0f);
  EXPECT_EQ(c[0].fade_in, 0.0f);  // fade reset before every call
  EXPECT_EQ(c[1].fade_in, 0.0f);
  // Crossfade at N = 0.5.
  Color a = sceneColor(0), b = sceneColor(1);
  EXPECT_NEAR(out->color[5].r, (a.r + b.r) / 2, 1e-5f);
  EXPECT_NEAR(out->color[5].b, (a.b + b.b) / 2, 1e-5f);
  EXPECT_NEAR(out->glow[5].r, (sceneGlow(0) + sceneGlow(1)) / 2, 1e-5f);
  EXPECT_EQ(demo.last_entry, 0);
  EXPECT_EQ(demo.last_transition, 1);
}

TEST_F(Sequencer, OutsideATransitionCopiesTheCurrentScene) {
  std::vector<SceneCall> c = frame(225.0f);  // entry 10 after a cut: no afterglow
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].scene, 6);
  EXPECT_EQ(out->color[3].r, sceneColor(6).r);
  EXPECT_EQ(out->glow[3].g, sceneGlow(6));
  EXPECT_EQ(out->fade, 0.25f);  // the scene's look comes along
  EXPECT_EQ(demo.last_entry, 10);
  EXPECT_EQ(demo.last_transition, -1);
}

TEST_F(Sequencer, GlowAndCanvasParityAsPlayMovesOnJumpsAndSeeksBack) {
  struct Step {
    float t;
    int scene;       // first scene called
    int slot;        // transition canvas it drew into
    float glow_in;   // glow it found
    int next_scene;  // -1 when no transition
    float next_glow_in;
  };
  const Step steps[] = {
      {1.0f, 0, 0, 0.0f, -1, 0},                              // first frame: clear
      {2.0f, 0, 0, sceneGlow(0), -1, 0},                      // same entry: carried
      {6.0f, 0, 0, sceneGlow(0), 1, 0.0f},                    // transition opens: incoming cleared
      {6.5f, 0, 0, sceneGlow(0), 1, sceneGlow(1)},            // same transition: carried
      {6.857143f, 1, 1, sceneGlow(1), -1, 0},                 // moved on: keeps its canvas and glow
      {20.0f, 2, 0, 0.0f, -1, 0},                             // moved on past its transition: the
                                                              // glow of two entries back is cleared
      {170.0f, 4, 0, 0.0f, -1, 0},                            // jump 2 -> 8: both cleared
      {20.0f, 2, 0, 0.0f, -1, 0},                             // seek back: cleared
      {10.0f, 1, 1, 0.0f, -1, 0},                             // one entry back: cleared too
      {12.5f, 1, 1, sceneGlow(1), 2, 0.0f},                   // a new transition: incoming cleared
      {13.0f, 1, 1, sceneGlow(1), 2, sceneGlow(2)},           // and carried after that
      {168.0f, 12, 1, 0.0f, 4, 0.0f},                         // jump into a transition: cleared
      {168.5f, 12, 1, sceneGlow(12), 4, sceneGlow(4)},        // carried on both canvases
      {170.0f, 4, 0, sceneGlow(4), -1, 0},                    // moved on through it: carried
      {202.0f, 5, 1, 0.0f, -1, 0},                            // a cut: the deep's glow is gone
      {203.0f, 5, 1, sceneGlow(5), -1, 0},                    // and its own carried after it
      {225.0f, 6, 0, 0.0f, -1, 0},                            // the next cut likewise
  };
  for (const Step& s : steps) {
    std::vector<SceneCall> c = frame(s.t);
    ASSERT_GE(c.size(), 1u) << "t = " << s.t;
    EXPECT_EQ(c[0].scene, s.scene) << "t = " << s.t;
    EXPECT_EQ(c[0].canvas, demo.transition_canvases[s.slot]) << "t = " << s.t;
    EXPECT_EQ(c[0].glow_in, s.glow_in) << "t = " << s.t;
    if (s.next_scene < 0) {
      EXPECT_EQ(c.size(), 1u) << "t = " << s.t;
    } else {
      ASSERT_EQ(c.size(), 2u) << "t = " << s.t;
      EXPECT_EQ(c[1].scene, s.next_scene) << "t = " << s.t;
      EXPECT_EQ(c[1].canvas, demo.transition_canvases[1 - s.slot]) << "t = " << s.t;
      EXPECT_EQ(c[1].glow_in, s.next_glow_in) << "t = " << s.t;
    }
  }
}

TEST_F(Sequencer, ResizeRemakesCanvasesAndForgetsTheGlow) {
  frame(2.0f);
  frame(2.5f);
  destroyCanvas(out);
  Result<Canvas*> c = createCanvas(alloc, 5, 3);
  ASSERT_TRUE(c.ok());
  out = c.value();
  std::vector<SceneCall> calls_after = frame(3.0f);
  ASSERT_EQ(calls_after.size(), 1u);
  EXPECT_EQ(calls_after[0].glow_in, 0.0f);
  EXPECT_EQ(demo.canvas_width, 5u);
  EXPECT_EQ(demo.transition_canvases[0]->width, 5u);
  EXPECT_EQ(demo.transition_canvases[1]->height, 3u);
}

TEST_F(Sequencer, AfterglowOfTheOldSceneForOneBarAfterAFlash) {
  frame(125.0f);  // inside the flash into entry 6
  std::vector<SceneCall> c = frame(125.5f);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].scene, 10);
  EXPECT_EQ(c[1].scene, 9);  // how we dream keeps drawing, on its own canvas
  EXPECT_EQ(c[1].canvas, demo.transition_canvases[1]);
  const float since = 125.5f - 125.14286f;
  const float u = 1.0f - since / (240.0f / 140.0f);
  EXPECT_NEAR(out->glow[7].r, sceneGlow(10) + sceneGlow(9) * 0.55f * u * u, 1e-6f);
  EXPECT_EQ(out->color[7].r, sceneColor(10).r);  // colour untouched

  // One bar later the old scene is no longer called.
  c = frame(125.14286f + 1.72f);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(out->glow[7].r, sceneGlow(10));
}

TEST_F(Sequencer, SteadyFramesAllocateNothing) {
  frame(1.0f);
  const uint64_t before = alloc.inner.allocations();
  for (float t : {6.0f, 62.0f, 80.0f, 97.0f, 125.5f, 168.0f, 263.0f, 276.0f, 290.0f}) frame(t);
  EXPECT_EQ(alloc.inner.allocations(), before);
}

TEST_F(Sequencer, CanvasFailureLeavesBothSlotsEmptyAndReportsOutOfMemory) {
  // Fail at every step of making the two canvases; nothing may leak or stay half-made.
  for (int allowed = 0;; ++allowed) {
    for (uint64_t i = 0; i < out->pixel_count; ++i) out->color[i] = {0.125f, 0.25f, 0.375f};
    calls.clear();
    const uint64_t live_before = alloc.inner.live();
    alloc.fail_after = allowed;
    clock.fixed_time = 2.0f;
    Status s = renderFrame(demo, *out);
    alloc.fail_after = -1;
    if (s.ok()) {
      ASSERT_GT(allowed, 2);
      break;
    }
    EXPECT_EQ(s.error(), Error::OutOfMemory);
    EXPECT_EQ(demo.transition_canvases[0], nullptr);
    EXPECT_EQ(demo.transition_canvases[1], nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(out->color[0].g, 0.25f);  // the old picture stays
    EXPECT_EQ(alloc.inner.live(), live_before);
  }
  // The frame after a failure made both canvases and drew.
  EXPECT_NE(demo.transition_canvases[0], nullptr);
  EXPECT_NE(demo.transition_canvases[1], nullptr);
  EXPECT_EQ(calls.size(), 1u);
}

TEST(EndFade, ScalesColourGlowAndFadeOverTheLastBeat) {
  struct Case {
    float beat;
    float factor;
  };
  const Case cases[] = {{600.0f, 1.0f}, {699.0f, 1.0f}, {699.25f, 0.75f}, {699.5f, 0.5f},
                        {700.0f, 0.0f}, {750.0f, 0.0f}};
  GeneralAllocator alloc;
  Demo demo;
  for (const Case& c : cases) {
    Result<Canvas*> made = createCanvas(alloc, 3, 2);
    ASSERT_TRUE(made.ok());
    Canvas& canvas = *made.value();
    for (uint64_t i = 0; i < canvas.pixel_count; ++i) {
      canvas.color[i] = {0.8f, 0.4f, 2.0f};
      canvas.glow[i] = {0.2f, 1.0f, 0.6f};
    }
    canvas.fade = 0.5f;
    applyEndFade(demo, canvas, c.beat);
    EXPECT_FLOAT_EQ(canvas.color[5].r, 0.8f * c.factor) << "beat " << c.beat;
    EXPECT_FLOAT_EQ(canvas.color[5].b, 2.0f * c.factor) << "beat " << c.beat;
    EXPECT_FLOAT_EQ(canvas.glow[0].g, 1.0f * c.factor) << "beat " << c.beat;
    EXPECT_FLOAT_EQ(canvas.fade, 0.5f * c.factor) << "beat " << c.beat;
    destroyCanvas(&canvas);
  }
}

}  // namespace
