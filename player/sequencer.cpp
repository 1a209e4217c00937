#include <algorithm>

#include "player/sequencer.h"

#include <cassert>

#include "engine/maths.h"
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
  assert(entry < uint64_t(timeline_count) && demo.timeline[entry].scene_index < uint64_t(scene_count));
  beginCanvasFrame(canvas);
  canvas.fade = 0.0f;
  demo.scenes[demo.timeline[entry].scene_index].render(canvas, t);
}

void clearGlow(Canvas& canvas) { std::fill_n(canvas.glow, canvas.pixel_count, Color{}); }

}  // namespace

Status renderFrame(Demo& demo, Canvas& out) {
  const float t = resolveTime(*demo.clock);
  const float bpm = demo.clock->bpm;
  if (Status made = ensureTransitionCanvases(demo, out); !made) return made;

  const TimelinePosition pos = locateTime(demo.timeline, t, bpm);
  const int64_t e = pos.entry, d = pos.next;

  Canvas& a = *demo.transition_canvases[e % 2];
  Canvas& b = *demo.transition_canvases[(e + 1) % 2];
  // Glow carries on only while play stays on an entry or moves on to the next one.
  const bool moved_on = demo.last_entry != -1 && e == demo.last_entry + 1;
  const bool continues = e == demo.last_entry || moved_on;
  if (!continues) {
    clearGlow(a);
    clearGlow(b);
  }
  // An entry met without its transition (a cut, or frames that stepped over it) finds in its
  // canvas the glow of the entry two before it: that must not show through.
  if (moved_on && e != demo.last_transition) clearGlow(a);
  if (d != -1 && d != demo.last_transition) clearGlow(b);

  drawScene(demo, a, uint64_t(e), t);
  if (d != -1) {
    drawScene(demo, b, uint64_t(d), t);
    for (uint64_t i = 0; i < out.pixel_count; ++i) out.mask[i] = a.mask[i] | b.mask[i];
    mixTransition(transitionKind(demo.timeline[d]), out, a, b, pos.n, pos.beat);
  } else {
    copyCanvas(out, a);
    if (pos.afterglow != -1) {
      drawScene(demo, b, uint64_t(pos.afterglow), t);
      const float w = pos.afterglow_weight;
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
  const float f = clamp01(1.0f - (beat - t0) / demo.end_fade_beats);
  for (uint64_t i = 0; i < canvas.pixel_count; ++i) {
    const Color c = canvas.color[i], g = canvas.glow[i];
    canvas.color[i] = {c.r * f, c.g * f, c.b * f};
    canvas.glow[i] = {g.r * f, g.g * f, g.b * f};
  }
  canvas.fade *= f;
}

SteppedFrame stepFrame(Demo& demo, Canvas& out, StepProbe probe) {
  ++frame_counter;
  SteppedFrame step{renderFrame(demo, out)};
  // The time was resolved even when the canvases could not be made.
  step.beat = clockBeat(*demo.clock, demo.clock->current_time);
  if (probe.rendered) probe.rendered(probe.context);
  if (!step.drawn) return step;
  if (demo.canvas_hook) demo.canvas_hook(out, step.beat);
  applyEndFade(demo, out, step.beat);
  presentCanvas(out);
  return step;
}

void noopCanvasHook(Canvas&, float) {}

void destroyTransitionCanvases(Demo& demo) {
  for (Canvas*& c : demo.transition_canvases) {
    destroyCanvas(c);
    c = nullptr;
  }
  demo.canvas_width = 0;
  demo.canvas_height = 0;
}
