#include <algorithm>

#include "player/demo.h"

// Provisional sequencer: draws the current entry's scene straight into out, no transitions.
Status renderFrame(Demo& demo, Canvas& out) {
  float t = resolveTime(*demo.clock);
  int e = 0;
  while (e + 1 < timeline_count && t >= demo.timeline[e + 1].start_s) ++e;
  beginCanvasFrame(out);
  out.fade = 0.0f;
  demo.scenes[demo.timeline[e].scene_index].render(out, t);
  demo.last_entry = e;
  return {};
}

void applyEndFade(const Demo& demo, Canvas& canvas, float beat) {
  float t0 = demo.song_beats - demo.end_fade_beats;
  if (beat <= t0) return;
  float f = std::clamp(1.0f - (beat - t0) / demo.end_fade_beats, 0.0f, 1.0f);
  for (uint64_t i = 0; i < canvas.pixel_count; ++i) {
    canvas.color[i] = {canvas.color[i].r * f, canvas.color[i].g * f, canvas.color[i].b * f};
    canvas.glow[i] = {canvas.glow[i].r * f, canvas.glow[i].g * f, canvas.glow[i].b * f};
  }
  canvas.fade *= f;
}

void destroyTransitionCanvases(Demo& demo) {
  for (Canvas*& c : demo.transition_canvases) {
    destroyCanvas(c);
    c = nullptr;
  }
}
