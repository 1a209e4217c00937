#pragma once
// The run's record, the scene and timeline tables, and the per-frame sequencer.
#include <cstdint>

#include "engine/allocator.h"
#include "engine/canvas.h"
#include "engine/error.h"
#include "engine/frame_counter.h"
#include "player/clock.h"

using SceneRender = void (*)(Canvas& canvas, float t);

struct SceneEntry {
  const char* name;
  SceneRender render;
};

enum class TransitionKind : uint8_t {
  cut = 0,
  crossfade = 1,
  fade_out_in = 2,
  wipe_down = 3,
  flash_blend = 4,
  bayer_dissolve = 5,
  block_dissolve = 6,
  block_dissolve_glow = 7,
  light_scan = 8,
  retro_quantize = 9,
  zoom_burst = 10,
};

struct TimelineEntry {
  uint64_t scene_index;
  float start_s;
  float transition_s;  // length of the transition into this entry, which ends at start_s
  uint8_t kind;        // low 4 bits: a TransitionKind
};

using OverlayHook = void (*)(Surface& surface, float seconds);
using CanvasHook = void (*)(Canvas& canvas, float beat);

constexpr int scene_count = 13;
constexpr int timeline_count = 13;
constexpr int chapter_count = 8;

extern const SceneEntry scene_table[scene_count];
extern const TimelineEntry timeline[timeline_count];
extern const float chapter_marks[chapter_count];
extern const uint8_t bayer8[8][8];

struct Demo {
  Allocator* allocator = nullptr;  // makes the transition canvases
  const SceneEntry* scenes = scene_table;
  const TimelineEntry* timeline = ::timeline;
  Clock* clock = nullptr;  // main's Clock, alive for the whole run
  const float* chapter_marks = ::chapter_marks;
  OverlayHook overlay_hook = nullptr;
  CanvasHook canvas_hook = nullptr;
  Canvas* transition_canvases[2] = {nullptr, nullptr};  // owned; made by renderFrame
  int64_t last_entry = -1;
  int64_t last_transition = -1;
  float song_beats = 700.0f;
  float end_fade_beats = 1.0f;
  uint32_t canvas_width = 0;
  uint32_t canvas_height = 0;
};

void noopCanvasHook(Canvas& canvas, float beat);

// Where a time falls on a timeline of timeline_count entries: the entry that plays and, inside
// the window before a start that is not a cut, the entry fading in.
struct TimelinePosition {
  int64_t entry = 0;
  int64_t next = -1;      // the incoming entry, -1 outside a transition
  float progress = 1.0f;  // 0..1 through the transition
  float n = 1.0f;         // the progress smoothed, 1 for a transition of no length
  float beat = 0.0f;      // beats since the transition began
};
TimelinePosition locateTime(const TimelineEntry* timeline, float t, float bpm);

// Draws the frame of the clock's time into out, look included. OutOfMemory when the transition
// canvases cannot be made: both slots are then empty (the next frame tries again) and out still
// holds the last picture, which must not be saved as a new frame.
Status renderFrame(Demo& demo, Canvas& out);
// Over the song's last beat, scales colour, glow and fade down to nothing.
void applyEndFade(const Demo& demo, Canvas& canvas, float beat);
// Frees whichever transition canvases exist; safe to call twice.
void destroyTransitionCanvases(Demo& demo);
