/*
 * Checks the hello-world scene: the banner's pop-in scale, the word timeline and its flashes, the
 * sway and flicker helpers, the beat tables, the backdrop's switch from stars to the rising Earth,
 * and that every drawing routine stays inside the canvas. Times are turned into demo seconds with
 * sceneTime, at 140 beats per minute from hello_world_start. The pixel tests compare two
 * GuardedCanvas objects drawn with different calls, using samePlanes.
 */
#include "scenes/closing/hello_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scenes/closing/banner_text.h"
#include "scenes/closing/sky_effects.h"
#include "scenes/common/starfield.h"
#include "scenes/scenes.h"
#include "tests/support/guarded_canvas.h"

namespace {

// Demo seconds at scene beat b.
float sceneTime(float b) { return hello_world_start + b * 60.0f / 140.0f; }

// Compares both the colour and the glow planes, pixel by pixel. Both canvases must have the pixel
// count of the first one.
bool samePlanes(const Canvas& a, const Canvas& b) {
  for (uint64_t i = 0; i < a.pixel_count; ++i)
    if (!sameColor(a.color[i], b.color[i]) || !sameColor(a.glow[i], b.glow[i])) return false;
  return true;
}

TEST(HelloWorld, BannerScalePopsInOvershootsAndRests) {
  EXPECT_FLOAT_EQ(helloBannerScale(0.0f), 0.12f);
  float peak = 0.0f, peak_at = 0.0f;
  for (int i = 0; i <= 500; ++i) {
    const float s = float(i) * 0.001f;
    const float S = helloBannerScale(s);
    if (S > peak) {
      peak = S;
      peak_at = s;
    }
    // The peak window between 0.095 and 0.26 is left out here, because the scale overshoots 3
    // there.
    if (s < 0.095f || s >= 0.26f) {
      EXPECT_LE(S, 3.0f + 1e-5f) << s;
    }
    if (s > 0.1f && s < 0.255f) {
      EXPECT_GT(S, 3.0f) << s;
    }
    if (s >= 0.26f) {
      EXPECT_FLOAT_EQ(S, 3.0f) << s;
    }
  }
  EXPECT_NEAR(peak, 3.3f, 0.01f);
  EXPECT_NEAR(peak_at, 0.15f, 0.005f);
}

TEST(HelloWorld, SecondWordChangesOnItsBeats) {
  struct Case {
    float beat;
    const char* word;
    float clock;
  } cases[] = {{0.0f, "WORLD!", 999.0f},
               {14.99f, "WORLD!", 999.0f},
               {15.0f, "KORVANTI!", 0.0f},
               {27.99f, "KORVANTI!", 12.99f * 60.0f / 140.0f},
               {28.0f, "HUMANS!", 0.0f},
               {40.0f, "HUMANS!", 12.0f * 60.0f / 140.0f}};
  for (const Case& c : cases) {
    // The clock counts seconds since the last word change, with 999 before the first one. At beat
    // 27.99 that is 12.99 beats at 60/140 s.
    EXPECT_EQ(helloSecondWord(c.beat).text, c.word) << c.beat;
    EXPECT_FLOAT_EQ(helloWordClock(c.beat), c.clock) << c.beat;
  }
  EXPECT_EQ(helloSecondWord(20.0f).style, 2);  // two-tone
}

TEST(HelloWorld, WideWordsSwayPastBothEdges) {
  // The cases fit 8 px per character times the scale, half the overflow plus 4, and never less
  // than 5. For example, 9 × 3 × 8 = 216, so (216 − 177) / 2 + 4 = 23.5, and 7 × 24 = 168 on 120
  // gives 24 + 4 = 28.
  EXPECT_FLOAT_EQ(helloSwayAmplitude(3.0f, 9, 177.0f), 23.5f);  // KORVANTI!: 216 pixels
  EXPECT_FLOAT_EQ(helloSwayAmplitude(3.0f, 5, 177.0f), 5.0f);   // HELLO fits: the least sway
  EXPECT_FLOAT_EQ(helloSwayAmplitude(3.0f, 7, 120.0f), 28.0f);
}

TEST(HelloWorld, FlickerHidesTheWordInSteps1_4_6And10Only) {
  for (int step = 0; step < 16; ++step) {
    const bool hidden = step == 1 || step == 4 || step == 6 || step == 10;
    // Each step is 0.034 s long and is sampled at its middle. Times before the flicker or long
    // after it always show the word.
    EXPECT_EQ(helloWordHidden((float(step) + 0.5f) * 0.034f), hidden) << step;
  }
  EXPECT_FALSE(helloWordHidden(-0.01f));
  EXPECT_FALSE(helloWordHidden(999.0f));
}

TEST(HelloWorld, TablesHoldTheirBeats) {
  EXPECT_EQ(std::size(beam_beats), 18u);
  EXPECT_EQ(std::size(ripple_beats), 7u);
  EXPECT_EQ(std::size(glitch_beats), 8u);
  EXPECT_EQ(beam_beats[5], 15.0f);
  EXPECT_EQ(beam_beats[17], 38.0f);
  EXPECT_EQ(hello_bursts[1].seed, 977u);
  EXPECT_EQ(hello_bursts[1].speed, 0.82f);
}

TEST(HelloWorld, EarthReplacesTheStarsWhenItsRiseReaches2Percent) {
  // The rise first reaches 0.02 at scene beat 18.67.
  for (float beat : {0.0f, 10.0f, 18.66f}) {
    GuardedCanvas a(177, 98), b(177, 98);
    // Until the rise, the backdrop is exactly the starfield, drawn with the time measured from the
    // scene start.
    drawHelloBackdrop(a.canvas, sceneTime(beat));
    drawStarfield(b.canvas, sceneTime(beat) - hello_world_start);
    EXPECT_TRUE(samePlanes(a.canvas, b.canvas)) << beat;
  }
  for (float beat : {18.68f, 30.0f, 50.0f}) {
    // Canvas b is never drawn on, so the comparison only shows that the backdrop changed
    // something.
    GuardedCanvas a(177, 98, Color{}), b(177, 98, Color{});
    drawHelloBackdrop(a.canvas, sceneTime(beat));
    EXPECT_FALSE(samePlanes(a.canvas, b.canvas)) << beat;
    EXPECT_LT(a.at(170, 90).b, 0.2f) << beat;  // inside the dark disc
    EXPECT_GT(a.glowAt(170, 90).b, 0.0f) << beat;
  }
}

TEST(HelloWorld, FromBeat44OnlyTheBackdropRemains) {
  for (float beat : {44.01f, 48.0f, 52.9f}) {
    GuardedCanvas scene(177, 98), backdrop(177, 98);
    renderHelloWorld(scene.canvas, sceneTime(beat));
    drawHelloBackdrop(backdrop.canvas, sceneTime(beat));
    // From beat 44, the whole scene and the backdrop alone must match in both planes.
    EXPECT_TRUE(samePlanes(scene.canvas, backdrop.canvas)) << beat;
  }
  // Before it, the words are there.
  GuardedCanvas scene(177, 98), backdrop(177, 98);
  renderHelloWorld(scene.canvas, sceneTime(43.0f));
  drawHelloBackdrop(backdrop.canvas, sceneTime(43.0f));
  EXPECT_FALSE(samePlanes(scene.canvas, backdrop.canvas));
}

TEST(HelloWorld, FlashOnEachWordChange) {
  struct Case {
    float beat;
    float fade;
    Color colour;
  } cases[] = {{0.0f, 0.7f, {1, 1, 1}}, {15.0f, 0.7f, {1.0f, 0.55f, 0.82f}}, {28.0f, 0.0f, {1, 1, 1}}};
  for (const Case& c : cases) {
    GuardedCanvas g(177, 98);
    // Fade is reset first, so any nonzero value after rendering comes from this frame's flash. The
    // colour is only checked when a flash is expected.
    g.canvas.fade = 0.0f;
    renderHelloWorld(g.canvas, sceneTime(c.beat));
    EXPECT_NEAR(g.canvas.fade, c.fade, 1e-4f) << c.beat;
    if (c.fade > 0.0f) {
      EXPECT_TRUE(sameColor(g.canvas.fade_color, c.colour)) << c.beat;
    }
  }
}

// Every routine and the whole scene stay inside the canvas and keep the planes finite.
TEST(HelloWorld, EverythingWritesOnlyInsideTheCanvas) {
  const uint32_t sizes[][2] = {{1, 1}, {7, 5}, {177, 98}, {257, 98}};
  std::vector<float> beats;
  // Beat 470 to 525, every half beat, converted with 60/140 s per beat, plus extra beats placed
  // between the half-beat steps.
  for (float b = 470.0f; b <= 525.0f; b += 0.5f) beats.push_back(b);
  for (float b : {471.0f, 486.0f, 486.1f, 495.05f, 499.0f, 499.2f, 502.5f, 509.1f, 515.0f}) beats.push_back(b);
  for (const auto& size : sizes) {
    for (float beat : beats) {
      const float t = beat * 0.42857143f;
      GuardedCanvas g(size[0], size[1]);
      renderHelloWorld(g.canvas, t);
      ASSERT_TRUE(g.guardsIntact()) << size[0] << "x" << size[1] << " beat " << beat;
      ASSERT_TRUE(g.planesFinite()) << size[0] << "x" << size[1] << " beat " << beat;
    }
    // NaN and huge times must not write outside the canvas. For NaN, the planes may hold
    // non-finite values.
    for (float t : {NAN, 1e30f, -1e30f}) {
      GuardedCanvas g(size[0], size[1]);
      renderHelloWorld(g.canvas, t);
      ASSERT_TRUE(g.guardsIntact()) << t;
      if (!std::isnan(t)) {
        ASSERT_TRUE(g.planesFinite()) << t;
      }
    }
    GuardedCanvas g(size[0], size[1]);
    Canvas& c = g.canvas;
    for (float time : {-30.0f, -5.0f, 0.0f, 12.0f}) {
      // Each helper is also called with edge arguments: times before zero, a globe shifted far to
      // either side, beams on the first and last rows, and lines and text starting off the canvas.
      drawDepthStarfield(c, hello_world_starfield, time, 1.0f);
      drawDepthStarfield(c, earth_balloons_starfield, time, 1.0f);
      drawEarthGlobe(c, time, 1.0f, 0.0f);
      drawEarthGlobe(c, time, 0.5f, 40.0f);
      drawEarthGlobe(c, time, 1.0f, -200.0f);
      for (bool big : {false, true})
        drawFireworkBurst(c, big, hello_bursts[0], 0.4f, float(size[0]) / 2.0f, float(size[1]) / 2.0f);
      drawScanBeam(c, {1, 0.4f, 0.78f}, 0xFFFFFFFFu, -0.5f, 0.5f, 1.0f);
      drawScanBeam(c, {1, 0.4f, 0.78f}, 0x7FFFFFFFu, float(size[1]) - 0.5f, 0.5f, 1.0f);
    }
    drawFadeLine(c, {1, 1, 1}, -20.0f, -20.0f, 300.0f, 200.0f, 0.5f, 0.5f);
    drawBannerText(c, "KORVANTI!", {1, 1, 1}, {1, 1, 1}, 2, -5.0f, 3.0f, 40.0f, 1.0f, 0.0f, 1.0f, {}, {},
                   {20.0f, 10.0f, 0.85f});
    applyLightShafts(c, {14, 0.62f, 0.94f, 0.045f, 0.5f, 0.45f}, float(size[0]) / 2.0f, float(size[1]) / 2.0f);
    ASSERT_TRUE(g.guardsIntact()) << size[0] << "x" << size[1];
    ASSERT_TRUE(g.planesFinite()) << size[0] << "x" << size[1];
  }
}

}  // namespace
