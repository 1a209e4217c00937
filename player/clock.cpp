#include "player/clock.h"

#include <ctime>

#include "player/audio/audio.h"

namespace {

ClockNow now_source = systemClockNow;

float wallSeconds(const Clock& clock) { return float(now_source() - clock.start_ns) / 1e9f; }

// The time when not paused: the fixed time offline, else the time source's position, else the
// wall clock.
float unpausedTime(Clock& clock) {
  if (clock.fixed_mode) return clock.fixed_time;
  if (clock.time_hook) {
    TimeResult r;
    clock.time_hook(&r, clock.hook_context);
    if (r.present) return r.value;
  }
  return wallSeconds(clock) + clock.time_offset;
}

bool audioEnabled(void* context) { return context && *static_cast<uint8_t*>(context) == 1; }

}  // namespace

__int128 systemClockNow() {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return __int128(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void setClockNow(ClockNow now) { now_source = now ? now : systemClockNow; }

__int128 clockNow() { return now_source(); }

float resolveTime(Clock& clock) {
  float t = clock.paused ? clock.paused_at : unpausedTime(clock);
  clock.current_time = t;
  return t;
}

float clockBeat(const Clock& clock, float t) { return (t - clock.beat_origin) * clock.bpm / 60.0f; }

void startClock(Clock& clock) {
  clock.fixed_mode = false;
  clock.start_ns = now_source();
  clock.time_offset = 0.0f;
}

void seekTo(Clock& clock, float seconds) {
  if (clock.fixed_mode) {
    clock.fixed_time = seconds;
    return;
  }
  if (clock.seek_hook) clock.seek_hook(clock.hook_context, seconds);
  // The wall clock follows too: with hooks but no sound to report a position, it is the time.
  clock.time_offset += seconds - clock.current_time;
  if (clock.paused) {
    // Resuming continues from paused_at, so the target must land there or it is lost.
    clock.paused_at = seconds;
    clock.current_time = seconds;
  }
}

void pauseClock(Clock& clock) {
  float t = unpausedTime(clock);
  clock.current_time = t;
  clock.paused_at = t;
  clock.paused = true;
  if (clock.pause_hook) clock.pause_hook(clock.hook_context, true);
}

void resumeClock(Clock& clock) {
  clock.paused = false;
  if (clock.pause_hook) clock.pause_hook(clock.hook_context, false);
  clock.time_offset = clock.paused_at - wallSeconds(clock);
}

void audioTimeHook(TimeResult* out, void* context) {
  *out = TimeResult{};
  if (!audioEnabled(context)) return;
  float t = 0.0f;
  if (audio_get_time(&t) == 0) *out = TimeResult{t, true};
}

void audioSeekHook(void* context, float seconds) {
  if (audioEnabled(context)) audio_seek(double(seconds));
}

void audioPauseHook(void* context, bool paused) {
  if (audioEnabled(context)) audio_set_paused(paused);
}
