#include <algorithm>

#include "player/demo.h"
#include "player/transitions.h"

namespace {

// Made at the output's size on first use and after a resize. A failure leaves both slots empty,
// so no frame ever draws into a canvas that is already gone and the next frame tries again.
Status ensureTransitionCanvases(Demo& demo, const Canvas& out) {
  if (demo.transition_canvases[0] && demo.transition_canvases[1] && demo.canvas_width == out.width &&
      demo.canvas_height == out.height)
    return {};
  destroyTransitionCanvases(demo);
  demo.last_entry = -1;
  demo.last_transition = -1;
  for (Canvas*& slot : demo.transition_canvases) {
    Result<Canvas*> made = createCanvas(*demo.allocator, out.width, out.height);
    if (!made) {
      destroyTransitionCanvases(demo);
      return made.error();
    }
    slot = made.value();
  }
  demo.canvas_width = out.width;
  demo.canvas_height = out.height;
  return {};
}

void drawScene(const Demo& demo, Canvas& canvas, uint64_t entry, float t) {
  beginCanvasFrame(canvas);
  canvas.fade = 0.0f;
  demo.scenes[demo.timeline[entry].scene_index].render(canvas, t);
}

void clearGlow(Canvas& canvas) { std::fill_n(canvas.glow, canvas.pixel_count, Color{}); }

TransitionKind kindOf(const TimelineEntry& entry) { return TransitionKind(entry.kind & 0x0f); }

}  // namespace

TimelinePosition locateTime(const TimelineEntry* timeline, float t, float bpm) {
  TimelinePosition pos;
  // Entry 0's start is never compared, so any time before the second start plays it.
  while (pos.entry + 1 < timeline_count && t >= timeline[pos.entry + 1].start_s) ++pos.entry;
  if (pos.entry + 1 == timeline_count) return pos;
  const TimelineEntry& next = timeline[pos.entry + 1];
  const float s0 = next.start_s - next.transition_s;
  if (kindOf(next) == TransitionKind::cut || !(t < next.start_s) || !(t >= s0)) return pos;
  pos.next = pos.entry + 1;
  const float x = t - s0;
  if (next.transition_s > 0.0001f) {
    pos.progress = std::clamp(x / next.transition_s, 0.0f, 1.0f);
    pos.n = pos.progress * pos.progress * (3.0f - 2.0f * pos.progress);
  }
  pos.beat = x * bpm / 60.0f;
  return pos;
}

Status renderFrame(Demo& demo, Canvas& out) {
  const float t = resolveTime(*demo.clock);
  const float bpm = demo.clock->bpm;
  if (Status made = ensureTransitionCanvases(demo, out); !made) return made;

  const TimelinePosition pos = locateTime(demo.timeline, t, bpm);
  const int64_t e = pos.entry, d = pos.next;

  Canvas& a = *demo.transition_canvases[e % 2];
  Canvas& b = *demo.transition_canvases[(e + 1) % 2];
  // Glow carries on only while play stays on an entry or moves on to the next one.
  const bool continues = e == demo.last_entry || (demo.last_entry != -1 && e == demo.last_entry + 1);
  if (!continues) {
    clearGlow(a);
    clearGlow(b);
  }
  if (d != -1 && d != demo.last_transition) clearGlow(b);

  drawScene(demo, a, uint64_t(e), t);
  if (d != -1) {
    drawScene(demo, b, uint64_t(d), t);
    for (uint64_t i = 0; i < out.pixel_count; ++i) out.mask[i] = a.mask[i] | b.mask[i];
    mixTransition(kindOf(demo.timeline[d]), out, a, b, pos.n, pos.beat);
  } else {
    copyCanvas(out, a);
    // After a flash the old scene's light dies away over one bar instead of vanishing at the cut.
    const TransitionKind kind = kindOf(demo.timeline[e]);
    const float since = t - demo.timeline[e].start_s;
    const float bar = 240.0f / bpm;
    if (e > 0 && (kind == TransitionKind::flash_blend || kind == TransitionKind::block_dissolve_glow) &&
        since >= 0.0f && since < bar) {
      drawScene(demo, b, uint64_t(e - 1), t);
      const float u = 1.0f - since / bar;
      const float w = u * u;
      for (uint64_t i = 0; i < out.pixel_count; ++i) {
        const Color g = b.glow[i];
        Color& o = out.glow[i];
        o = {o.r + g.r * 0.55f * w, o.g + g.g * 0.55f * w, o.b + g.b * 0.55f * w};
      }
    }
  }

  demo.last_entry = e;
  demo.last_transition = d;
  return {};
}

void applyEndFade(const Demo& demo, Canvas& canvas, float beat) {
  const float t0 = demo.song_beats - demo.end_fade_beats;
  if (!(beat > t0)) return;
  const float f = std::clamp(1.0f - (beat - t0) / demo.end_fade_beats, 0.0f, 1.0f);
  for (uint64_t i = 0; i < canvas.pixel_count; ++i) {
    const Color c = canvas.color[i], g = canvas.glow[i];
    canvas.color[i] = {c.r * f, c.g * f, c.b * f};
    canvas.glow[i] = {g.r * f, g.g * f, g.b * f};
  }
  canvas.fade *= f;
}

void destroyTransitionCanvases(Demo& demo) {
  for (Canvas*& c : demo.transition_canvases) {
    destroyCanvas(c);
    c = nullptr;
  }
  demo.canvas_width = 0;
  demo.canvas_height = 0;
}
