#pragma once
// How we dream: a ray-marched fractal of folded boxes whose colours breathe with time, rendered
// in row bands on the row workers, with light beams, the logo plates and reveals, and a poem of
// colour letters rising up the sides.
#include <cstdint>
#include <span>

#include "engine/canvas.h"
#include "scenes/common/letter_cards.h"

// Filled on the scene's stack before the workers start; they only read it.
struct DreamJob {
  std::span<Color> color;
  std::span<Color> glow;
  uint32_t width = 0;
  uint32_t height = 0;
  float time = 0.0f;  // local seconds
  float mirror_normal[3] = {0.0f, 0.0f, 0.0f};
  int32_t step_count = 40;     // whole march steps
  float step_fraction = 0.0f;  // weight of one extra step
  float fold_count = 5.0f;
  float fold_fraction = 0.0f;  // weight of one extra partial fold
  float channel_freq[3] = {0.5f, 1.0f, 2.0f};
  float red_phase = 0.0f;
  float green_phase = 0.0f, blue_phase = 0.0f;
  float red_gain = 1.0f, green_gain = 0.5f;
  float blue_gain = 1.0f;
};

// The job for a Canvas at local seconds x: colour schedule, step count and mirror normal.
DreamJob dreamJob(Canvas& canvas, float x);
// March steps m at local beat e, before it is split into whole steps and a fraction.
float dreamStepCount(float e);

// Rows [first, end) of the job's planes, eight pixels at a time.
void renderDreamRows(const void* job, uint32_t first, uint32_t end);
// The same rows one pixel at a time: must give the same bits.
void renderDreamRowsOnePixel(const void* job, uint32_t first, uint32_t end);
void* howWeDreamThreadEntry(void* row_job);

void drawDreamBeams(Canvas& canvas, float beat);
void drawGlowBeam(Canvas& canvas, int32_t row, float amount, float x);

// The poem's five lines: text and beats only.
constexpr int dream_poem_lines = 5;
extern const LetterCard dream_poem[dream_poem_lines];
// The line shown at poem beat e' (x x 140 / 60) and where it began; line -1 when none.
struct PoemLine {
  int index = -1;
  float start = 0.0f;
};
PoemLine dreamPoemLine(float poem_beat);
// x local seconds, B global beat.
void drawDreamPoem(Canvas& canvas, float x, float B);
