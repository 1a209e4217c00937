#pragma once
// The live player's decisions as pure functions of their inputs, so tests need no terminal and no
// waiting: what a key asks for, and how long to sleep until the next frame. Both take the time as
// an argument; the player reads it from clockNow (Clock's monotonic source, which tests replace).
#include <cstdint>

#include "player/key_decoder.h"
#include "player/timeline.h"

constexpr __int128 frame_period_ns = 16666667;
// A character key that repeats the last acting one within this gap is ignored (a held key's
// auto-repeat must not seek again and again).
constexpr __int128 key_repeat_window_ns = 180000000;

// What the keys remember between presses; zero at the start of play.
struct KeyMemory {
  uint8_t last_char = 0;      // the last character byte that acted, 0 none
  __int128 last_char_ns = 0;  // monotonic time of the last character key, acting or not
};

// What the player shows and plays when the key comes.
struct KeyContext {
  const TimelineEntry* timeline = ::timeline;
  const float* chapter_marks = ::chapter_marks;
  float current_time = 0.0f;  // the Clock's current time
};

enum class KeyAction : uint8_t { none, quit, seek, pause_or_resume, toggle_status };

struct KeyDecision {
  KeyAction action = KeyAction::none;
  float seek_to = 0.0f;  // seconds, for seek
  KeyMemory memory;      // what the keys remember afterwards
};

KeyDecision decideKey(const KeyEvent& event, __int128 now_ns, const KeyMemory& memory, const KeyContext& context);

// The "n" key's target: the earliest transition start (or cut) more than 0.05 s after now, never
// below 0; 0 when none is left.
float nextEntryTarget(const TimelineEntry* timeline, float now);

struct FramePace {
  __int128 sleep_ns = 0;       // how long to sleep now, 0 when late
  __int128 next_deadline = 0;  // the deadline after this frame
};

// The frame deadline advances by one period; a late frame moves it to now instead of catching up.
FramePace paceFrame(__int128 deadline, __int128 now_ns);
