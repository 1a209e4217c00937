/*
 * Turns a key press into a player action and paces frames, reading only arguments and the shared
 * timeline and chapter tables, so tests need no terminal. decideKey returns the updated key memory
 * inside its decision, and the caller must pass that back in with the next key for repeats to be
 * caught.
 */
#include "player/live_control.h"

float nextEntryTarget(const TimelineEntry* timeline, float now) {
  bool found = false;
  float target = 0.0f;
  for (int i = 1; i < timeline_count; ++i) {
    const float s = transitionStart(timeline[i]);
    // The 0.05 s margin skips a start just passed or about to be, e.g. now 10.0 with starts 10.03
    // and 12.0 gives 12.0.
    if (s > now + 0.05f && (!found || s < target)) {
      target = s;
      found = true;
    }
  }
  if (!found) return 0.0f;
  return target < 0.0f ? 0.0f : target;
}

KeyDecision decideKey(const KeyEvent& event, __int128 now_ns, const KeyMemory& memory, const KeyContext& context) {
  KeyDecision d;
  d.memory = memory;
  if (event.kind == KeyKind::escape || event.kind == KeyKind::ctrl_c) {
    d.action = KeyAction::quit;
    return d;
  }
  if (event.kind != KeyKind::char_ || event.text_length == 0) return d;
  const uint8_t b = event.text[0];
  if (b == 'q' || b == 'Q') {
    d.action = KeyAction::quit;
    return d;
  }
  const bool repeat = b == memory.last_char && now_ns - memory.last_char_ns <= key_repeat_window_ns;
  // Stamping even a repeat keeps a held key ignored while its auto-repeats stay within the window.
  d.memory.last_char_ns = now_ns;
  if (repeat) return d;
  d.memory.last_char = b;
  switch (b) {
    case 'n':
    case 'N':
      d.action = KeyAction::seek;
      d.seek_to = nextEntryTarget(context.timeline, context.current_time);
      break;
    case 'r':
    case 'R':
      d.action = KeyAction::seek;
      d.seek_to = 0.0f;
      break;
    case ' ': d.action = KeyAction::pause_or_resume; break;
    case 'c':
    case 'C': d.action = KeyAction::toggle_status; break;
    default:
      if (b >= '1' && b <= '9') {
        const int i = b - '1';
        // Digits beyond the chapter count do nothing.
        if (i < chapter_count) {
          const float mark = context.chapter_marks[i];
          d.action = KeyAction::seek;
          d.seek_to = mark > 0.0f ? mark : 0.0f;
        }
      }
      break;
  }
  return d;
}

FramePace paceFrame(__int128 deadline, __int128 now_ns) {
  FramePace pace;
  if (now_ns < deadline) {
    pace.sleep_ns = deadline - now_ns;
  } else {
    // A late frame gets no sleep: deadline 100, now 150 gives next deadline 150 plus one period.
    deadline = now_ns;
  }
  pace.next_deadline = deadline + frame_period_ns;
  return pace;
}
