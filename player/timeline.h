#pragma once
// The show: the scene table, the timeline of entries and the transitions between them, the chapter
// marks, and the one reader of the timeline that the sequencer, the live player and the bench use.
#include <cstdint>

#include "engine/canvas.h"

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
  uint8_t kind;        // low 4 bits: a TransitionKind; read it with transitionKind
};

constexpr int scene_count = 13;
constexpr int timeline_count = 13;
constexpr int chapter_count = 8;

extern const SceneEntry scene_table[scene_count];
extern const TimelineEntry timeline[timeline_count];
extern const float chapter_marks[chapter_count];

// The kind of the transition into entry (the low 4 bits of its kind byte; 11 to 15 show as cuts).
TransitionKind transitionKind(const TimelineEntry& entry);
// When the transition into entry begins: its start less the transition's length, or the start
// itself for a cut.
float transitionStart(const TimelineEntry& entry);

// Where a time falls on a timeline of timeline_count entries: the entry that plays and, inside
// the window before a start that is not a cut, the entry fading in; else, for one bar after an
// entry that flashed in, the entry before it whose light dies away.
struct TimelinePosition {
  int64_t entry = 0;
  int64_t next = -1;      // the incoming entry, -1 outside a transition
  float progress = 1.0f;  // 0..1 through the transition
  float n = 1.0f;         // the progress smoothed, 1 for a transition of no length
  float beat = 0.0f;      // beats since the transition began
  int64_t afterglow = -1;         // the entry drawn again for its light, -1 none
  float afterglow_weight = 0.0f;  // share of that light added, 1 at the start falling to 0
};
TimelinePosition locateTime(const TimelineEntry* timeline, float t, float bpm);
