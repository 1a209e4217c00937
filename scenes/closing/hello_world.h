#pragma once
// Hello world's beat tables and the word clock: which second word shows, how the banner pops in,
// sways and flickers.
#include <cstdint>
#include <string_view>

#include "engine/canvas.h"
#include "engine/color.h"
#include "scenes/closing/banner_text.h"

inline constexpr float hello_world_start = 201.85715f;  // demo seconds, global beat 471

// Scene beats that fire a pair of scan beams, ripple the reflection, and glitch the picture.
inline constexpr float beam_beats[18] = {2, 4, 6, 8, 10, 15, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38};
inline constexpr float ripple_beats[7] = {15, 16, 18, 20, 22, 24, 26};
inline constexpr float glitch_beats[8] = {24, 26, 28, 30, 32, 34, 36, 38};
// 0: the word is hidden in that 0.034 s step of its flicker-on.
inline constexpr uint8_t flicker_mask[12] = {1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1};
inline constexpr BurstParams hello_bursts[2] = {{0, 1.0f, 1.0f}, {977, 0.5f, 0.82f}};

// The second word's row of the word table.
struct HelloWord {
  std::string_view text;
  uint8_t style;     // banner style
  Color color, glow;
  Color color_b, glow_b;  // interior of the two-tone word
  bool korvanti;     // the word of the heart fireworks
  bool fades_in;     // alpha smoothstep(wt / 0.4) instead of 1
};
const HelloWord& helloSecondWord(float scene_beat);

// Seconds since the current second word appeared; 999 before the first change.
float helloWordClock(float scene_beat);

// Banner scale at banner seconds s': 0.12 at 0, overshooting past 3, resting at 3 from 0.26 s.
float helloBannerScale(float banner_seconds);

// How far a word of n letters at this scale sways to each side: past the canvas edges by 4, at
// least 5.
float helloSwayAmplitude(float scale, uint32_t letters, float width);

// The backdrop at demo time t: the drifting stars until the earth starts to rise (about scene
// beat 18.67), then the next scene's star field and globe on its own clock.
void drawHelloBackdrop(Canvas& canvas, float t);

// True while the flicker-on hides the word, wt seconds after it appeared.
bool helloWordHidden(float wt);
