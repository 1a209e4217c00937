/*
 * Tests the dream scene's pieces one by one: the step-count formula, the eight-lane and one-pixel
 * row marchers, the weighting of a fractional step, the timing of the beams and the poem, and the
 * whole scene at several canvas sizes and thread counts. Most checks draw into a GuardedCanvas and
 * either compare its planes bit for bit with another render or check that the guard cells around
 * the planes survived. The last test overrides the global row-worker hooks and must reset them to
 * nullptr so that later tests run with the default workers.
 */
#include "scenes/middle/how_we_dream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/row_workers.h"
#include "scenes/scenes.h"
#include "tests/support/guarded_canvas.h"
#include "tests/support/test_logo.h"

namespace {

// untouched() treats a pixel as unwritten only while its colour still equals this value.
constexpr Color fill{0.25f, 0.5f, 0.75f};
// Seconds per beat at 140 bpm (60 / 140). jobAt multiplies a local beat by this to get the seconds
// that dreamJob takes, so beat 2.5 becomes about 1.0714 s.
constexpr float beat_seconds = 0.42857143f;

// Scans only the colour plane, so a pass that writes only glow still counts as untouched.
bool untouched(const GuardedCanvas& c) {
  for (uint32_t y = 0; y < c.canvas.height; ++y)
    for (uint32_t x = 0; x < c.canvas.width; ++x)
      if (!sameColor(c.at(x, y), fill)) return false;
  return true;
}

// Checks the pixel count first, so memcmp never reads past the smaller canvas. Because the
// comparison is bytewise, +0 and -0 count as different.
bool samePlanes(const Canvas& a, const Canvas& b) {
  return a.pixel_count == b.pixel_count && std::memcmp(a.color, b.color, a.pixel_count * sizeof(Color)) == 0 &&
         std::memcmp(a.glow, b.glow, a.pixel_count * sizeof(Color)) == 0;
}

// The job for local beat e on the canvas, its planes pointed at the canvas.
DreamJob jobAt(GuardedCanvas& c, float e) { return dreamJob(c.canvas, e * beat_seconds); }

TEST(HowWeDream, StepCountFollowsItsFormula) {
  // At beat 4 the second ramp is halfway: 60 steps, not 50.
  const float e[] = {0, 2, 4, 8, 14, 32, 60};
  // Expected step counts at the beats in e. The loop below also checks that the count stays within
  // 40..70 at every quarter beat from -4 to 68.
  const float m[] = {40, 45, 60, 70, 50, 70, 60};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(dreamStepCount(e[i]), m[i], 1e-4f) << e[i];
  for (float b = -4.0f; b <= 68.0f; b += 0.25f) {
    EXPECT_GE(dreamStepCount(b), 40.0f);
    EXPECT_LE(dreamStepCount(b), 70.0f);
  }
  GuardedCanvas c(4, 4);
  // The time is -1 second, not -1 beat. Before the start the job holds the floor of 40 steps with
  // no fractional part.
  const DreamJob before = dreamJob(c.canvas, -1.0f);  // before the scene's start
  EXPECT_EQ(before.step_count, 40);
  EXPECT_EQ(before.step_fraction, 0.0f);
  const DreamJob ramp = jobAt(c, 2.5f);
  // Exact equality: the job's whole steps plus its fraction must rebuild dreamStepCount without
  // any rounding loss.
  EXPECT_EQ(float(ramp.step_count) + ramp.step_fraction, dreamStepCount(2.5f));
  EXPECT_GT(ramp.step_fraction, 0.0f);
}

TEST(HowWeDream, EightLanesAndOnePixelGiveTheSameBitsInAnyRowSplit) {
  // 21 columns end in a group of eight, 30 in a group of sixteen cut short.
  for (uint32_t w : {21u, 30u}) {
    for (float e : {-4.0f, 2.5f, 8.0f, 50.0f, 67.0f}) {
      GuardedCanvas one(w, 6), eight(w, 6), split(w, 6);
      const DreamJob a = jobAt(one, e), b = jobAt(eight, e), s = jobAt(split, e);
      renderDreamRowsOnePixel(&a, 0, 6);
      renderDreamRows(&b, 0, 6);
      // The split bands are [0,2), [2,2), [2,5) and [5,9). Each row is drawn once. The empty band
      // must write nothing, and the band that runs past row 6 must be clipped, which guardsIntact
      // confirms.
      renderDreamRows(&s, 0, 2);
      renderDreamRows(&s, 2, 2);  // empty band
      renderDreamRows(&s, 2, 5);
      renderDreamRows(&s, 5, 9);  // past the last row: clipped
      EXPECT_TRUE(samePlanes(one.canvas, eight.canvas)) << w << " " << e;
      EXPECT_TRUE(samePlanes(one.canvas, split.canvas)) << w << " " << e;
      EXPECT_TRUE(one.planesFinite());
      EXPECT_TRUE(split.guardsIntact());
    }
  }
}

TEST(HowWeDream, AFractionalStepCountAddsOneWeightedStep) {
  auto render = [](int32_t steps, float fraction, std::vector<Color>& out) {
    // Black colour and glow, so the red channel holds only what the march adds.
    GuardedCanvas c(16, 4, Color{}, Color{});
    DreamJob job = jobAt(c, 20.0f);
    job.step_count = steps;
    job.step_fraction = fraction;
    renderDreamRows(&job, 0, 4);
    out.assign(c.canvas.color, c.canvas.color + 64);
  };
  std::vector<Color> ten, tiny, half, eleven;
  render(10, 0.0f, ten);
  render(10, 0.0005f, tiny);  // too light to count: skipped
  render(10, 0.5f, half);
  render(11, 0.0f, eleven);
  int between = 0;
  for (int i = 0; i < 64; ++i) {
    EXPECT_TRUE(sameColor(ten[i], tiny[i]));
    EXPECT_GE(half[i].r, ten[i].r);
    EXPECT_LE(half[i].r, eleven[i].r);
    // Counts pixels that lie strictly between the 10-step and 11-step results. Needing more than
    // 32 of the 64 shows the half step is blended in, not rounded to either neighbour.
    between += half[i].r > ten[i].r && half[i].r < eleven[i].r;
  }
  EXPECT_GT(between, 32);
}

TEST(HowWeDream, BeamsShineOnlyInTheirBeats) {
  struct Case {
    float e;
    bool beam;
  };
  const Case cases[] = {{-2.0f, false}, {18.9f, false}, {19.0f, false}, {19.5f, true},  {23.0f, true},
                        {27.5f, true},  {28.0f, false}, {28.5f, false}, {46.9f, false}, {47.5f, true},
                        {55.5f, true},  {56.0f, false}, {57.0f, false}, {68.0f, false}};
  for (const Case& k : cases) {
    GuardedCanvas c(177, 98);
    drawDreamBeams(c.canvas, k.e);
    // Draws at both e and e - 28, so each case covers the second window too. For example, 47.5
    // lights through local beat 19.5, while 23 lights only through its first call.
    drawDreamBeams(c.canvas, k.e - 28.0f);
    EXPECT_EQ(!untouched(c), k.beam) << k.e;
  }
  // A beam on the last row lights that row only; on a canvas under 20 rows the span is negative.
  GuardedCanvas c(30, 5);
  // Row 4 is the last row of this 5-row canvas. The beam is drawn at x = 10 with 0.5 as its third
  // argument.
  drawGlowBeam(c.canvas, 4, 0.5f, 10.0f);
  for (uint32_t y = 0; y < 4; ++y) EXPECT_TRUE(sameColor(c.at(10, y), fill));
  EXPECT_GT(c.at(10, 4).b, fill.b);
  EXPECT_GT(c.at(10, 4).b - fill.b, c.at(29, 4).b - fill.b);  // brightest at x
  // Rows 5 and -1 lie off the canvas, so only the guards are checked.
  drawGlowBeam(c.canvas, 5, 0.5f, 10.0f);
  drawGlowBeam(c.canvas, -1, 0.5f, 10.0f);
  EXPECT_TRUE(c.guardsIntact());
}

TEST(HowWeDream, PoemShowsOneLineAtATime) {
  struct Case {
    float e;
    int line;
    float start;
  };
  // Lines begin at beats 0, 12, 24, 37 and 47, and none shows from 59 on. Index -1 means no line,
  // and start is checked only when a line shows.
  const Case cases[] = {{-0.1f, -1, 0},  {0.0f, 0, 0},   {11.99f, 0, 0},  {12.0f, 1, 12}, {23.9f, 1, 12},
                        {24.0f, 2, 24},  {36.9f, 2, 24}, {37.0f, 3, 37},  {46.9f, 3, 37}, {47.0f, 4, 47},
                        {58.99f, 4, 47}, {59.0f, -1, 0}, {68.0f, -1, 0}};
  for (const Case& k : cases) {
    const PoemLine p = dreamPoemLine(k.e);
    EXPECT_EQ(p.index, k.line) << k.e;
    if (k.line >= 0) {
      EXPECT_EQ(p.start, k.start) << k.e;
    }
  }
  EXPECT_EQ(dream_poem[0].text, "AND OH HOW WE DREAM");
  EXPECT_EQ(dream_poem[4].text, "WE HAND YOU BACK A UNIVERSE");

  // Local seconds whose poem beat x * 140 / 60 is exactly e.
  auto secondsFor = [](float e) {
    // Starts from the exact inverse of the conversion, then nudges by one ulp at a time until the
    // forward conversion lands exactly on e. Float rounding of x * 140 / 60 can otherwise miss e
    // by an ulp.
    float x = e * 60.0f / 140.0f;
    while (x * 140.0f / 60.0f < e) x = std::nextafter(x, 1e9f);
    while (x * 140.0f / 60.0f > e) x = std::nextafter(x, -1e9f);
    EXPECT_EQ(x * 140.0f / 60.0f, e);
    return x;
  };
  struct Draw {
    float x;
    bool drawn;
  };
  const Draw draws[] = {{-0.01f, false}, {secondsFor(12.0f), false}, {secondsFor(12.5f), true},
                        {secondsFor(58.5f), true}, {secondsFor(59.0f), false}, {secondsFor(64.0f), false}};
  for (const Draw& d : draws) {
    GuardedCanvas c(177, 98);
    drawDreamPoem(c.canvas, d.x, 250.0f);
    EXPECT_EQ(!untouched(c), d.drawn) << d.x;
    EXPECT_TRUE(c.guardsIntact());
  }
}

class HowWeDreamScene : public ::testing::Test {
 protected:
  TestLogo logo;
};

TEST_F(HowWeDreamScene, WritesOnlyItsCanvasAndKeepsItFinite) {
  const uint32_t sizes[][2] = {{1, 1}, {19, 7}, {400, 20}};
  for (const auto& s : sizes) {
    // Dividing by 2.3333333 (140 / 60) turns each beat into seconds for renderHowWeDream.
    for (float beat : {225.0f, 229.3f, 235.0f, 250.0f, 270.0f, 278.0f, 290.0f}) {
      GuardedCanvas c(s[0], s[1]);
      renderHowWeDream(c.canvas, beat / 2.3333333f);
      EXPECT_TRUE(c.guardsIntact()) << s[0] << "x" << s[1] << " beat " << beat;
      EXPECT_TRUE(c.planesFinite()) << s[0] << "x" << s[1] << " beat " << beat;
    }
  }
}

TEST_F(HowWeDreamScene, RowWorkersGiveTheOneThreadPicture) {
  // The scene's frame equals the march rendered on one thread plus the same later passes.
  for (float beat : {229.3f, 250.7f, 270.02f}) {
    GuardedCanvas threaded(60, 33), single(60, 33);
    renderHowWeDream(threaded.canvas, beat / 2.3333333f);
    // The first hook reports one worker, so the march runs on a single thread. The next line
    // restores the default hooks before the comparison.
    setRowWorkerHooks([] { return 1; }, nullptr);
    renderHowWeDream(single.canvas, beat / 2.3333333f);
    setRowWorkerHooks(nullptr, nullptr);
    EXPECT_TRUE(samePlanes(threaded.canvas, single.canvas)) << beat;
  }
}

}  // namespace
