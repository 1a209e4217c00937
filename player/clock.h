#pragma once
// The demo time: frozen while paused, fixed offline, else the soundtrack's position or the wall clock.
#include <cstdint>

struct TimeResult {
  float value = 0.0f;
  bool present = false;
};

using TimeHook = void (*)(TimeResult* out, void* context);
using SeekHook = void (*)(void* context, float seconds);
using PauseHook = void (*)(void* context, bool paused);

struct Clock {
  __int128 start_ns = 0;           // monotonic nanoseconds when live play started
  TimeHook time_hook = nullptr;    // optional: the time source's position
  SeekHook seek_hook = nullptr;    // optional: moves the time source
  PauseHook pause_hook = nullptr;  // optional: pauses or resumes the time source
  void* hook_context = nullptr;    // passed to the three hooks
  float bpm = 140.0f;
  float beat_origin = 0.0f;
  float time_offset = 0.0f;  // seconds added to the elapsed wall-clock time
  float fixed_time = 0.0f;   // the time while fixed_mode is set
  float current_time = 0.0f; // written by every resolveTime
  float paused_at = 0.0f;
  bool fixed_mode = false;
  bool paused = false;
};

float resolveTime(Clock& clock);
float clockBeat(const Clock& clock, float t);
void startClock(Clock& clock);
void seekTo(Clock& clock, float seconds);
void pauseClock(Clock& clock);
void resumeClock(Clock& clock);

// The one time source of the player: monotonic nanoseconds, so setting the system clock neither
// makes the demo jump nor freezes the picture or the keys. The wall-clock fallback, the pacing
// deadline and the key-repeat window all read it. Tests install a fake to step time without
// sleeping; nullptr restores the system clock.
using ClockNow = __int128 (*)();
void setClockNow(ClockNow now);
__int128 clockNow();
// The system's monotonic clock itself, whatever clockNow reads; async-signal-safe, for the signal
// path, whose bounds must hold whatever a test installs.
__int128 systemClockNow();

// Hooks over the music glue; context points at a byte that is 1 while audio is enabled.
void audioTimeHook(TimeResult* out, void* context);
void audioSeekHook(void* context, float seconds);
void audioPauseHook(void* context, bool paused);
