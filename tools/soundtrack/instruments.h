#pragma once
// The instruments. Every one renders a single note or hit at a beat position into the Mix.
#include "tools/soundtrack/mix.h"

namespace soundtrack {

void kick(Mix& mix, double beat, float velocity, float duck = 0.8f);
void snare(Mix& mix, double beat, float velocity);
void clap(Mix& mix, double beat, float velocity);
// Pan: -1 left, 0 centre, 1 right.
void hat(Mix& mix, double beat, float velocity, bool open, float pan = 0.2f);
void crash(Mix& mix, double beat, float velocity);
// An accent: sub boom, noise burst and crash, sharp at its beat.
void hit(Mix& mix, double beat, float velocity, float duck = 0.9f);
void tom(Mix& mix, double beat, float velocity, double note, float pan);

// Cutoff in Hz as a function of the global beat; lets a section sweep a filter.
using Curve = float (*)(double beat);

void bass(Mix& mix, double beat, double beats, double note, float velocity, float cutoff,
          float env_amount);
void subBass(Mix& mix, double beat, double beats, double note, float velocity);
void pad(Mix& mix, double beat, double beats, const double* notes, int count, float velocity,
         Curve cutoff, float reverb = 0.5f);
void lead(Mix& mix, double beat, double beats, double note, float velocity, float pan,
          float brightness, float echo = 0.35f);
void pluck(Mix& mix, double beat, double beats, double note, float velocity, float pan,
           float brightness, float echo = 0.3f);
void blip(Mix& mix, double beat, double beats, double note, float velocity, float pan);
// Noise and a rising tone that swell from start to end, cut at end.
void riser(Mix& mix, double start, double end, float velocity);
// A sweep that peaks at the landing beat and falls away.
void whoosh(Mix& mix, double land, double beats, float velocity, float pan);
void glitch(Mix& mix, double beat, double beats, float velocity, uint32_t seed);

}  // namespace soundtrack
