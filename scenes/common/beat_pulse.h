#pragma once
// The kick envelope that ties the pictures to the soundtrack, and the roaming heart emblem.
#include "engine/canvas.h"

// Beats of the accent passage (64 to 132), ascending; the plasma's shock rings read them too.
inline constexpr float accent_hits[16] = {88.0f,  96.0f,  104.0f, 108.0f, 112.0f, 114.0f, 116.0f, 118.0f,
                                          120.0f, 120.8f, 121.6f, 122.4f, 123.2f, 124.0f, 130.0f, 131.0f};

struct Point2f {
  float x = 0.0f;
  float y = 0.0f;
};

// Kick envelope in [0, 1] at demo time t (seconds).
float beatPulse(float t);

// How strongly the beat shows at beat b: nothing before beat 16, rising to 0.7 by beat 32, then
// full.
float beatRamp(float b);

// The heart's path in canvas pixels; every scene that shows the roaming heart uses it, so the
// heart carries on unbroken across their cross-fades.
Point2f heartCentre(float t, float width, float height);

// The heart's size and tilt at time t with kick pulse p.
struct HeartShape {
  float sx, sy, smin;  // scale across, scale down, the smaller of the two
  float s, c;          // sine and cosine of the tilt
};
HeartShape heartShape(float t, float pulse);

// Signed distance in pixels from the heart's outline of the point (dx, dy) from its centre,
// negative inside, into d; false (d untouched) where the point is too far out to matter.
bool heartDistance(const HeartShape& h, float dx, float dy, float& d);

// Dark heart with a glowing rose outline centred on (cx, cy). pulse swells it, alpha scales the
// whole effect (0.001 or less draws nothing), white_mix turns the light toward white.
void drawHeart(Canvas& canvas, float t, float pulse, float alpha, float cx, float cy, float white_mix);

// The call the intro, plasma + heart and love-letter scroll share: on its path, pulsing with the
// kicks, fading in over the song's first beat.
void drawRoamingHeart(Canvas& canvas, float t);
