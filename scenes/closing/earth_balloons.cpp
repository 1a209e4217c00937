/*
 * Renders the earth and balloons scene. renderEarthBalloons clears the colour plane, turns demo
 * time into scene seconds and beats at 140 per minute, and passes both fades to the body. The body
 * paints in order: stars, fly-through and greetings, globe, balloons, fireworks, large balloons,
 * captions with light shafts between them, and last a shake of both planes.
 */
#include "scenes/closing/earth_balloons.h"

#include <algorithm>
#include <cmath>

#include "assets/balloon_tables.h"
#include "assets/caption_tables.h"
#include "engine/maths.h"
#include "scenes/closing/balloons.h"
#include "scenes/closing/captions.h"
#include "scenes/closing/fireworks.h"
#include "scenes/closing/fly_through.h"
#include "scenes/closing/greetings.h"
#include "scenes/closing/plane_shift.h"
#include "scenes/closing/sky_effects.h"
#include "scenes/scenes.h"

EarthFades earthFades(float b) {
  // A falls over beats 84 to 85.5, B over 82 to 83.5.
  return {1.0f - smoothstep((b - 84.0f) / 1.5f), 1.0f - smoothstep((b - 82.0f) / 1.5f)};
}

void renderEarthBalloonsBody(Canvas& canvas, float s, float b, float A, float B) {
  const float W = float(canvas.width), H = float(canvas.height);

  // Day rises over beats 0 to 4 and falls over 49 to 55; the stars show with the remainder.
  const float day = smoothstep(b / 4.0f) * (1.0f - smoothstep((b - 49.0f) / 6.0f));
  if (day < 0.999f) drawDepthStarfield(canvas, earth_balloons_starfield, s, 1.0f - day);

  // The fly-through runs only on canvases up to fly_through_max_pixels, and the greetings only
  // with it.
  if (day > 0.001f && canvas.pixel_count <= fly_through_max_pixels) {
    updateFlyThrough(canvas, s, day);
    if (day > 0.004f) drawGreetings(canvas, b, day);
  }

  // The globe leaves to the right over beats 0 - 3.6 and comes back over 50.5 - 55.
  const float k = smoothstep(b / 3.6f) - smoothstep((b - 50.5f) / 4.5f);
  if (k < 0.999f) drawEarthGlobe(canvas, s, A, 105.0f * k);

  const FireworkFlash flash = fireworkFlash(b, canvas.width, canvas.height);
  const float fc = flash.strength >= 0.02f ? std::min(flash.strength, 1.0f) : 0.0f;

  if (B > 0.001f) {
    for (const BalloonSpec& balloon : balloon_specs) {
      const BalloonPose pose = balloonPose(balloon, s, b, B, W, H, fc, flash.x, flash.y);
      if (pose.drawn)
        drawBalloon(canvas, balloon_palette[balloon.palette_index % 6], pose.x, pose.y, pose.size, pose.alpha,
                    pose.glow);
    }
  }

  // The scene opens on white that clears in 0.45 s; a firework flash may raise it again.
  canvas.fade = 0.85f * (1.0f - std::clamp(s / 0.45f, 0.0f, 1.0f));
  canvas.fade_color = {1.0f, 1.0f, 1.0f};
  drawFireworks(canvas, b);
  drawLargeBalloons(canvas, s, b);

  // The first three captions feed the shafts with their glow.
  for (uint32_t i = 0; i < 3; ++i) drawCaptionCard(canvas, caption_cards[i], b);
  const float ks = smoothstep((b - 47.5f) / 1.5f) * (1.0f - smoothstep((b - 56.0f) / 2.0f));
  if (ks > 0.004f) {
    // The centre follows the white middle line of the captions' sliding gradient.
    const float m = smoothstep((b - 48.0f) / 7.0f);
    // m = 0 puts the shafts' centre at about 0.382 H, m = 1 at about 0.603 H.
    const float cy = H * (0.34f + 0.305f * (0.5f + (0.29f - 0.58f * m) / (-0.8f)));
    // Exposure kicks 30 % higher at each beat and decays within it.
    const float exposure = (1.0f + 0.3f * std::exp(-2.5f * (b - std::floor(b)))) * 0.85f * ks;
    const LightShaftParams shafts{22, 0.62f, 0.95f, 0.11f, exposure, 0.1f};
    applyLightShafts(canvas, shafts, 0.5f * W, cy);
  }
  for (uint32_t i = 3; i < caption_count; ++i) drawCaptionCard(canvas, caption_cards[i], b);

  // The shake comes last so that every layer moves together.
  const ShakeOffset shake = shakeOffset(fireworkShake(b), b);
  if (shake.dx != 0 || shake.dy != 0) {
    shiftPlane(canvas.color, canvas.pixel_count, canvas.width, canvas.height, shake.dx, shake.dy);
    shiftPlane(canvas.glow, canvas.pixel_count, canvas.width, canvas.height, shake.dx, shake.dy);
  }
}

void renderEarthBalloons(Canvas& canvas, float t) {
  setCanvasLook(canvas, 0.78f, 1.0f, 0.22f);
  std::fill_n(canvas.color, canvas.pixel_count, Color{});  // the glow plane keeps its decayed light
  const float s = t - earth_balloons_start;
  // At 140 beats per minute, 3 seconds in is beat 7.
  const float b = 140.0f * s / 60.0f;
  const EarthFades fades = earthFades(b);
  renderEarthBalloonsBody(canvas, s, b, fades.A, fades.B);
}
