#pragma once
// The run's record and the per-frame sequencer: the scenes of the timeline drawn and mixed into
// one Canvas, and the one frame step every mode runs.
#include <cstdint>

#include "engine/allocator.h"
#include "engine/canvas.h"
#include "engine/error.h"
#include "engine/frame_counter.h"
#include "player/clock.h"
#include "player/timeline.h"

using OverlayHook = void (*)(Surface& surface, float seconds);
using CanvasHook = void (*)(Canvas& canvas, float beat);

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

// Draws the frame of the clock's time into out, look included. OutOfMemory when the transition
// canvases cannot be made: both slots are then empty (the next frame tries again) and out still
// holds the last picture, which must not be saved as a new frame.
Status renderFrame(Demo& demo, Canvas& out);
// Over the song's last beat, scales colour, glow and fade down to nothing.
void applyEndFade(const Demo& demo, Canvas& canvas, float beat);
// Frees whichever transition canvases exist; safe to call twice.
void destroyTransitionCanvases(Demo& demo);

// Called between renderFrame and the rest of a frame step; the bench times the two halves with it.
struct StepProbe {
  void (*rendered)(void* context) = nullptr;
  void* context = nullptr;
};

struct SteppedFrame {
  Status drawn;       // renderFrame's result
  float beat = 0.0f;  // the beat of the frame's time (clockBeat of the Clock's current time)
};

// The frame step of every mode, at the time the Clock gives: frame_counter += 1, renderFrame,
// then the canvas hook, the end fade and presentCanvas. A frame that renderFrame could not draw
// stops after it, so out's Surface keeps the last picture.
SteppedFrame stepFrame(Demo& demo, Canvas& out, StepProbe probe = {});
