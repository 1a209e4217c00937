/*
 * Holds the scene table, the timeline and the chapter marks, and locates a time on that timeline.
 * locateTime scans the entries by start time. It then reports whether the time falls inside the
 * next entry's transition window, with progress and beat, or whether the current entry still shows
 * the previous scene's afterglow after a flash.
 */
#include "player/timeline.h"

#include "engine/maths.h"
#include "scenes/scenes.h"

// A timeline entry's first field indexes this table.
const SceneEntry scene_table[scene_count] = {
    {"intro (SCENE-1)", renderIntro},
    {"plasma + heart (SCENE-1)", renderPlasmaHeart},
    {"love-letter scroll (SCENE-1)", renderLoveLetterScroll},
    {"raster bars (SCENE-2a)", renderRasterBars},
    {"asm reveal (SCENE-5)", renderAsmReveal},
    {"hello world (SCENE-5)", renderHelloWorld},
    {"earth + balloons (SCENE-5)", renderEarthBalloons},
    {"vortex (SCENE-2b)", renderVortex},
    {"ending (SCENE-7)", renderEnding},
    {"how we dream (SCENE-3)", renderHowWeDream},
    {"heart in the data (SCENE-4)", renderHeartInTheData},
    {"together (SCENE-6)", renderTogether},
    {"the deep (SCENE-5)", renderTheDeep},
};

// Starts and lengths are beats * (60 / 140) as 32-bit floats.
const TimelineEntry timeline[timeline_count] = {
    {0, 0.0f, 0.0f, uint8_t(TransitionKind::cut)},
    {1, 6.857143f, 1.7142857f, uint8_t(TransitionKind::crossfade)},
    {2, 13.714286f, 1.7142857f, uint8_t(TransitionKind::crossfade)},
    {3, 63.428574f, 2.5714285f, uint8_t(TransitionKind::wipe_down)},
    {7, 81.428574f, 1.7142857f, uint8_t(TransitionKind::flash_blend)},
    {9, 97.71429f, 1.7142857f, uint8_t(TransitionKind::light_scan)},
    {10, 125.14286f, 1.7142857f, uint8_t(TransitionKind::flash_blend)},
    {12, 152.57143f, 0.42857143f, uint8_t(TransitionKind::crossfade)},
    {4, 168.85715f, 1.7142857f, uint8_t(TransitionKind::fade_out_in)},
    {5, 201.85715f, 0.0f, uint8_t(TransitionKind::cut)},
    {6, 224.57143f, 0.0f, uint8_t(TransitionKind::cut)},
    {11, 264.0f, 1.7142857f, uint8_t(TransitionKind::fade_out_in)},
    {8, 276.85715f, 1.7142857f, uint8_t(TransitionKind::flash_blend)},
};

// Each mark equals the start of a timeline entry: entries 0, 3, 5, 6, 7, 8, 11 and 12.
const float chapter_marks[chapter_count] = {0.0f,       63.428574f, 97.71429f, 125.14286f,
                                            152.57143f, 168.85715f, 264.0f,    276.85715f};

// Only the low four bits name the kind, and higher bits are ignored here.
TransitionKind transitionKind(const TimelineEntry& entry) { return TransitionKind(entry.kind & 0x0f); }

// A cut begins at start_s; every other kind begins transition_s earlier.
float transitionStart(const TimelineEntry& entry) {
  return entry.start_s - (transitionKind(entry) == TransitionKind::cut ? 0.0f : entry.transition_s);
}

TimelinePosition locateTime(const TimelineEntry* timeline, float t, float bpm) {
  TimelinePosition pos;
  // Entry 0's start is never compared, so any time before the second start plays it.
  while (pos.entry + 1 < timeline_count && t >= timeline[pos.entry + 1].start_s) ++pos.entry;
  if (pos.entry + 1 < timeline_count) {
    const TimelineEntry& next = timeline[pos.entry + 1];
    const float s0 = next.start_s - next.transition_s;
    // The window runs from start_s - transition_s up to start_s. At t = 12.5 on entry 1, entry 2
    // gives s0 = 12.0 and x = 0.5, so progress is 0.5 / 1.714 ≈ 0.29, and at 140 bpm beat = 0.5 *
    // 140 / 60 ≈ 1.17.
    if (transitionKind(next) != TransitionKind::cut && t < next.start_s && t >= s0) {
      pos.next = pos.entry + 1;
      const float x = t - s0;
      // A near-zero length leaves progress and n unset here and avoids dividing by it.
      if (next.transition_s > 0.0001f) {
        pos.progress = clamp01(x / next.transition_s);
        pos.n = smoothstep(pos.progress);
      }
      pos.beat = x * bpm / 60.0f;
      return pos;
    }
  }
  // After a flash the old scene's light dies away over one bar instead of vanishing at the cut.
  const TimelineEntry& current = timeline[pos.entry];
  const TransitionKind kind = transitionKind(current);
  const float since = t - current.start_s;
  // Four beats: 240 / 140 ≈ 1.714 s at 140 bpm.
  const float bar = 240.0f / bpm;
  if (pos.entry > 0 && (kind == TransitionKind::flash_blend || kind == TransitionKind::block_dissolve_glow) &&
      since >= 0.0f && since < bar) {
    pos.afterglow = pos.entry - 1;
    const float u = 1.0f - since / bar;
    // Squared so the light falls fast at first: since = 0.857 at 140 bpm gives u = 0.5 and a
    // weight of 0.25.
    pos.afterglow_weight = u * u;
  }
  return pos;
}
