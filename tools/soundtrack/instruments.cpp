/*
 * Renders single notes and drum hits straight into the Mix buses: each function turns a beat into
 * a start sample, walks its own sample count through each, drives Osc, Noise and Svf from dsp.h,
 * and adds, never overwrites, into drum_l/drum_r or music_l/music_r and the reverb and delay
 * sends. Noise is seeded from the start sample and a per-sound salt, so a score renders the same
 * every time. kick and hit also append to kicks and kick_depth, which applyDucking reads
 * afterwards.
 */
#include "tools/soundtrack/instruments.h"

#include <algorithm>
#include <cmath>

#include "tools/soundtrack/dsp.h"
#include "tools/soundtrack/timing.h"

namespace soundtrack {
namespace {

constexpr double kRate = kSampleRate;
constexpr double kBeatSeconds = 60.0 / kBpm;

struct Pan {
  float l, r;
};

// Equal power, unity at the centre.
Pan panGains(float pan) {
  // The angle runs from 0 to π/2 as pan goes from -1 to 1; scaling by √2 keeps l² + r² = 2, giving
  // (√2, 0) hard left, (1, 1) at the centre and (0, √2) hard right.
  double a = (static_cast<double>(pan) + 1.0) * kPi / 4.0;
  return {static_cast<float>(std::cos(a) * std::sqrt(2.0)),
          static_cast<float>(std::sin(a) * std::sqrt(2.0))};
}

int64_t frames(double seconds) { return static_cast<int64_t>(seconds * kRate); }

// Short fade at the end of a voice's buffer so nothing stops with a click.
float tailFade(int64_t i, int64_t len) {
  // Only the last 256 samples are scaled, linearly: 128 samples from the end the gain is 0.5, and
  // on the final sample it is 1/256.
  int64_t left = len - i;
  constexpr int64_t fade = 256;
  return left >= fade ? 1.0f : static_cast<float>(left) / static_cast<float>(fade);
}

uint32_t seedOf(int64_t start, uint32_t salt) {
  // Mixes the start sample with a salt; the final | 1 makes the seed odd and so never zero, and
  // sounds starting together differ by salt, as crash does with 6 and 7 for its two sides.
  uint32_t x = static_cast<uint32_t>(start) * 0x9E3779B1u ^ salt;
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  return x | 1u;
}

// Calls f(i, t) for every sample of a voice that lies inside the mix.
template <class F>
void each(const Mix& mix, int64_t start, int64_t len, F f) {
  // Samples before sample 0 are still visited with negative n, so every callback advances its
  // oscillators and filters first and only then returns on n < 0; a voice that starts before the
  // mix therefore sounds at 0 as if it had been running.
  for (int64_t i = 0; i < len; ++i) {
    int64_t n = start + i;
    if (n >= mix.length) break;
    f(i, n, static_cast<double>(i) / kRate);
  }
}

}  // namespace

void kick(Mix& mix, double beat, float velocity, float duck) {
  int64_t start = beatSample(beat);
  int64_t len = frames(0.48);
  Osc osc;
  Noise noise(seedOf(start, 1));
  Svf click;
  click.set(2500.0, 0.7, kRate);
  each(mix, start, len, [&](int64_t i, int64_t n, double t) {
    // Pitch falls from 237 Hz at t = 0 to about 66 Hz at 50 ms (47 + 130·e^-1.9) and settles at 47
    // Hz.
    osc.setHz(47.0 + 130.0 * std::exp(-t * 38.0) + 60.0 * std::exp(-t * 300.0), kRate);
    float body = osc.sine() * static_cast<float>(std::exp(-t / 0.26));
    osc.advance();
    // Dividing by tanh(1.8) keeps a full-scale sine at ±1 while the shaper rounds its peaks.
    body = std::tanh(1.8f * body) / std::tanh(1.8f);
    click.process(noise.next());
    float c = click.band * static_cast<float>(std::exp(-t / 0.0025)) * 0.6f;
    float v = (body * 0.92f + c) * velocity * tailFade(i, len);
    if (n < 0) return;
    mix.drum_l[n] += v;
    mix.drum_r[n] += v;
  });
  // The kick is registered for ducking even when it falls outside the mix; its depth uses velocity
  // clipped to 1.
  mix.kicks.push_back(start);
  mix.kick_depth.push_back(duck * (velocity > 1.0f ? 1.0f : velocity));
}

void snare(Mix& mix, double beat, float velocity) {
  int64_t start = beatSample(beat);
  int64_t len = frames(0.32);
  Osc osc;
  Noise noise(seedOf(start, 2));
  Svf hp;
  hp.set(1100.0, 0.6, kRate);
  each(mix, start, len, [&](int64_t i, int64_t n, double t) {
    // The tone starts at 238 Hz and drops to 178 Hz within tens of milliseconds.
    osc.setHz(178.0 + 60.0 * std::exp(-t * 60.0), kRate);
    float tone = osc.sine() * static_cast<float>(std::exp(-t / 0.045)) * 0.55f;
    osc.advance();
    hp.process(noise.next());
    float hiss = (hp.high * 0.8f + hp.band * 0.4f) * static_cast<float>(std::exp(-t / 0.1));
    float v = (tone + hiss) * velocity * tailFade(i, len) * 0.8f;
    if (n < 0) return;
    mix.drum_l[n] += v;
    mix.drum_r[n] += v;
    mix.reverb_send[n] += v * 0.35f;
  });
}

void clap(Mix& mix, double beat, float velocity) {
  int64_t start = beatSample(beat);
  int64_t len = frames(0.3);
  Noise noise(seedOf(start, 3));
  Svf bp;
  bp.set(1400.0, 1.2, kRate);
  each(mix, start, len, [&](int64_t i, int64_t n, double t) {
    // Three quick bursts, then the room.
    double burst = std::fmod(t, 0.011);
    // For the first 33 ms the envelope restarts every 11 ms, giving bursts at 0, 11 and 22 ms that
    // each decay over 3 ms; from 33 ms a single 90 ms decay starts again from full level.
    double env = t < 0.033 ? std::exp(-burst / 0.003) : std::exp(-(t - 0.033) / 0.09);
    bp.process(noise.next());
    float v = bp.band * static_cast<float>(env) * velocity * 1.6f * tailFade(i, len);
    if (n < 0) return;
    mix.drum_l[n] += v * 0.9f;
    mix.drum_r[n] += v;
    mix.reverb_send[n] += v * 0.5f;
  });
}

void hat(Mix& mix, double beat, float velocity, bool open, float pan) {
  int64_t start = beatSample(beat);
  // Open and closed hats differ in decay, length and noise salt, so an open and a closed hat on
  // the same beat do not share noise.
  double decay = open ? 0.2 : 0.028;
  int64_t len = frames(open ? 0.6 : 0.12);
  Noise noise(seedOf(start, open ? 4u : 5u));
  Svf hp;
  hp.set(7600.0, 0.9, kRate);
  Pan g = panGains(pan);
  each(mix, start, len, [&](int64_t i, int64_t n, double t) {
    hp.process(noise.next());
    float v =
        hp.high * static_cast<float>(std::exp(-t / decay)) * velocity * 0.45f * tailFade(i, len);
    if (n < 0) return;
    mix.drum_l[n] += v * g.l;
    mix.drum_r[n] += v * g.r;
  });
}

void crash(Mix& mix, double beat, float velocity) {
  int64_t start = beatSample(beat);
  int64_t len = frames(2.6);
  Noise nl(seedOf(start, 6)), nr(seedOf(start, 7));
  Svf hl, hr;
  hl.set(4200.0, 0.7, kRate);
  hr.set(4600.0, 0.7, kRate);
  // Inharmonic partials give the metal ring that noise alone lacks.
  Osc ring[4];
  const double ring_hz[4] = {587.3, 845.1, 1253.7, 1579.2};
  for (int k = 0; k < 4; ++k) ring[k].setHz(ring_hz[k], kRate);
  each(mix, start, len, [&](int64_t i, int64_t n, double t) {
    float metal = 0.0f;
    for (Osc& o : ring) {
      metal += o.square();
      o.advance();
    }
    float env = static_cast<float>(std::exp(-t / 0.7)) * velocity * 0.42f * tailFade(i, len);
    // Both sides get the same ring but separate noise and slightly different highpass cutoffs,
    // which keeps the cymbal wide.
    hl.process(nl.next() + metal * 0.08f);
    hr.process(nr.next() + metal * 0.08f);
    if (n < 0) return;
    float l = hl.high * env, r = hr.high * env;
    mix.drum_l[n] += l;
    mix.drum_r[n] += r;
    mix.reverb_send[n] += (l + r) * 0.3f;
  });
}

void hit(Mix& mix, double beat, float velocity, float duck) {
  int64_t start = beatSample(beat);
  int64_t len = frames(0.9);
  Osc osc;
  Noise noise(seedOf(start, 8));
  Svf bp;
  bp.set(1800.0, 0.8, kRate);
  each(mix, start, len, [&](int64_t i, int64_t n, double t) {
    osc.setHz(42.0 + 110.0 * std::exp(-t * 30.0) + 60.0 * std::exp(-t * 300.0), kRate);
    // Short enough that the next hit of a fast roll stands clear of this one.
    float boom = osc.sine() * static_cast<float>(std::exp(-t / 0.2));
    osc.advance();
    boom = std::tanh(2.0f * boom) / std::tanh(2.0f);
    bp.process(noise.next());
    float burst = bp.band * static_cast<float>(std::exp(-t / 0.06)) * 0.9f;
    float v = (boom + burst) * velocity * tailFade(i, len);
    if (n < 0) return;
    mix.drum_l[n] += v;
    mix.drum_r[n] += v;
    // Only the noise burst goes to the reverb, keeping the low boom out of it.
    mix.reverb_send[n] += burst * velocity * 0.6f;
  });
  // Every hit also fires a crash at 0.8 of its velocity on the same beat, then registers for
  // ducking just as kick does.
  crash(mix, beat, velocity * 0.8f);
  mix.kicks.push_back(start);
  mix.kick_depth.push_back(duck * (velocity > 1.0f ? 1.0f : velocity));
}

void tom(Mix& mix, double beat, float velocity, double note, float pan) {
  int64_t start = beatSample(beat);
  int64_t len = frames(0.35);
  Osc osc;
  double hz = midiHz(note);
  Pan g = panGains(pan);
  each(mix, start, len, [&](int64_t i, int64_t n, double t) {
    // Pitch starts at 1.7 times the note frequency and falls to it; note 45 starts at 187 Hz and
    // settles at 110 Hz.
    osc.setHz(hz * (1.0 + 0.7 * std::exp(-t * 40.0)), kRate);
    float v =
        osc.sine() * static_cast<float>(std::exp(-t / 0.14)) * velocity * 0.8f * tailFade(i, len);
    osc.advance();
    if (n < 0) return;
    mix.drum_l[n] += v * g.l;
    mix.drum_r[n] += v * g.r;
    mix.reverb_send[n] += v * 0.2f;
  });
}

void bass(Mix& mix, double beat, double beats, double note, float velocity, float cutoff,
          float env_amount) {
  int64_t start = beatSample(beat);
  double hold = beats * kBeatSeconds;
  int64_t len = frames(hold + 0.03);
  Osc saw, sub;
  double hz = midiHz(note);
  saw.setHz(hz, kRate);
  sub.setHz(hz * 0.5, kRate);
  Svf lp;
  each(mix, start, len, [&](int64_t i, int64_t n, double t) {
    // The cutoff is recomputed every 32 samples; cutoff 200 with env_amount 4 opens at 1000 Hz and
    // closes toward 200 Hz with a 70 ms time constant, and Svf::set clamps it between 10 Hz and
    // 0.45 of the rate.
    if ((i & 31) == 0) lp.set(cutoff * (1.0 + env_amount * std::exp(-t / 0.07)), 1.3, kRate);
    double amp = std::min(1.0, t / 0.003);
    // The 30 ms release ends exactly where len, hold + 0.03 s, ends, so no tailFade is needed.
    if (t > hold) amp *= std::max(0.0, 1.0 - (t - hold) / 0.03);
    lp.process(saw.saw() * 0.7f + sub.sine() * 0.6f);
    saw.advance();
    sub.advance();
    float v = lp.low * static_cast<float>(amp) * velocity * 0.55f;
    if (n < 0) return;
    mix.music_l[n] += v;
    mix.music_r[n] += v;
  });
}

void subBass(Mix& mix, double beat, double beats, double note, float velocity) {
  int64_t start = beatSample(beat);
  double hold = beats * kBeatSeconds;
  int64_t len = frames(hold + 0.2);
  Osc osc;
  osc.setHz(midiHz(note), kRate);
  each(mix, start, len, [&](int64_t, int64_t n, double t) {
    double amp = std::min(1.0, t / 0.02);
    // After hold, the 50 ms decay is multiplied by a linear ramp that reaches zero at hold + 0.2
    // s, the end of the buffer.
    if (t > hold) amp *= std::exp(-(t - hold) / 0.05) * std::max(0.0, 1.0 - (t - hold) / 0.2);
    float s = osc.sine();
    osc.advance();
    // Adding 0.15·s³ puts a little third harmonic on the sine; at s = 1 the peak becomes 1.15.
    float v = (s + 0.15f * s * s * s) * static_cast<float>(amp) * velocity * 0.6f;
    if (n < 0) return;
    mix.music_l[n] += v;
    mix.music_r[n] += v;
  });
}

void pad(Mix& mix, double beat, double beats, const double* notes, int count, float velocity,
         Curve cutoff, float reverb) {
  int64_t start = beatSample(beat);
  double hold = beats * kBeatSeconds;
  // Attack is 0.4 s or half the hold, whichever is shorter, so short chords still reach full level
  // before their release.
  double attack = std::min(0.4, hold * 0.5);
  constexpr double release = 0.9;
  int64_t len = frames(hold + release);
  constexpr int kVoices = 3;
  constexpr int kMax = 6;
  if (count > kMax) count = kMax;
  Osc osc[kMax][kVoices];
  Pan pans[kVoices] = {panGains(-0.7f), panGains(0.0f), panGains(0.7f)};
  const double detune[kVoices] = {-0.09, 0.0, 0.09};
  for (int k = 0; k < count; ++k)
    for (int v = 0; v < kVoices; ++v) {
      osc[k][v].setHz(midiHz(notes[k] + detune[v]), kRate);
      // Start phases are spread in tenths so the saws do not start in step; note 1, voice 2 starts
      // at (7 + 6) % 10 / 10 = 0.3.
      osc[k][v].phase = static_cast<double>((k * 7 + v * 3) % 10) / 10.0;
    }
  Svf fl, fr;
  // Dividing by √count keeps chords of different sizes at similar loudness: four notes give
  // velocity × 0.08.
  float scale = velocity * 0.16f / std::sqrt(static_cast<float>(count));
  each(mix, start, len, [&](int64_t, int64_t n, double t) {
    // n - start equals i here; the cutoff curve is read at the current beat every 64 samples.
    if (((n - start) & 63) == 0) {
      double hz = cutoff(sampleBeat(n));
      fl.set(hz, 0.9, kRate);
      fr.set(hz, 0.9, kRate);
    }
    float l = 0.0f, r = 0.0f;
    for (int k = 0; k < count; ++k)
      for (int v = 0; v < kVoices; ++v) {
        float s = osc[k][v].saw();
        osc[k][v].advance();
        l += s * pans[v].l;
        r += s * pans[v].r;
      }
    double amp = std::min(1.0, t / attack);
    if (t > hold) amp *= std::max(0.0, 1.0 - (t - hold) / release);
    // Squaring the linear envelope makes both the fade-in and the fade-out start gently.
    amp *= amp;
    fl.process(l);
    fr.process(r);
    float a = static_cast<float>(amp) * scale;
    if (n < 0) return;
    mix.music_l[n] += fl.low * a;
    mix.music_r[n] += fr.low * a;
    mix.reverb_send[n] += (fl.low + fr.low) * a * 0.5f * reverb;
  });
}

void lead(Mix& mix, double beat, double beats, double note, float velocity, float pan,
          float brightness, float echo) {
  int64_t start = beatSample(beat);
  double hold = beats * kBeatSeconds;
  int64_t len = frames(hold + 0.1);
  Osc a, b, lfo;
  double hz = midiHz(note);
  lfo.setHz(5.2, kRate);
  Svf lp;
  Pan g = panGains(pan);
  each(mix, start, len, [&](int64_t, int64_t n, double t) {
    // Vibrato waits 0.25 s, then grows over 0.3 s to ±0.12 semitones at 5.2 Hz.
    double vib = t > 0.25 ? 0.12 * std::min(1.0, (t - 0.25) / 0.3) * lfo.sine() : 0.0;
    lfo.advance();
    double f = hz * std::pow(2.0, vib / 12.0);
    a.setHz(f, kRate);
    b.setHz(f * 1.004, kRate);
    if (((n - start) & 31) == 0)
      lp.set(500.0 + brightness * 4500.0 * (0.35 + 0.65 * std::exp(-t / 0.16)), 1.8, kRate);
    lp.process(a.saw() * 0.6f + b.square() * 0.4f);
    a.advance();
    b.advance();
    double amp = std::min(1.0, t / 0.004) * (0.7 + 0.3 * std::exp(-t / 0.2));
    if (t > hold) amp *= std::max(0.0, 1.0 - (t - hold) / 0.1);
    float v = lp.low * static_cast<float>(amp) * velocity * 0.3f;
    if (n < 0) return;
    mix.music_l[n] += v * g.l;
    mix.music_r[n] += v * g.r;
    mix.delay_send[n] += v * echo;
    mix.reverb_send[n] += v * 0.2f;
  });
}

void pluck(Mix& mix, double beat, double beats, double note, float velocity, float pan,
           float brightness, float echo) {
  int64_t start = beatSample(beat);
  double hold = beats * kBeatSeconds;
  int64_t len = frames(hold + 0.25);
  Osc a;
  a.setHz(midiHz(note), kRate);
  Svf lp;
  Pan g = panGains(pan);
  each(mix, start, len, [&](int64_t i, int64_t n, double t) {
    // With brightness 1 the cutoff starts at 6300 Hz and falls toward 300 Hz with a 90 ms time
    // constant, filtering a 30% pulse.
    if ((i & 31) == 0) lp.set(300.0 + brightness * 6000.0 * std::exp(-t / 0.09), 1.5, kRate);
    lp.process(a.pulse(0.3));
    a.advance();
    // The note decays from its start even while held; after hold, a 0.25 s ramp, matching the
    // extra length, takes it to zero.
    double amp = std::min(1.0, t / 0.002) * std::exp(-t / 0.22);
    if (t > hold) amp *= std::max(0.0, 1.0 - (t - hold) / 0.25);
    float v = lp.low * static_cast<float>(amp) * velocity * 0.3f;
    if (n < 0) return;
    mix.music_l[n] += v * g.l;
    mix.music_r[n] += v * g.r;
    mix.delay_send[n] += v * echo;
    mix.reverb_send[n] += v * 0.25f;
  });
}

void blip(Mix& mix, double beat, double beats, double note, float velocity, float pan) {
  int64_t start = beatSample(beat);
  // A blip lasts exactly its beats with no release tail; tailFade smooths the cut.
  int64_t len = frames(beats * kBeatSeconds);
  Osc a;
  a.setHz(midiHz(note), kRate);
  Pan g = panGains(pan);
  each(mix, start, len, [&](int64_t i, int64_t n, double t) {
    float v = a.pulse(0.25) * static_cast<float>(std::exp(-t / 0.08)) * velocity * 0.16f *
              tailFade(i, len);
    a.advance();
    if (n < 0) return;
    mix.music_l[n] += v * g.l;
    mix.music_r[n] += v * g.r;
    mix.delay_send[n] += v * 0.25f;
  });
}

void riser(Mix& mix, double start_beat, double end_beat, float velocity) {
  int64_t start = beatSample(start_beat);
  // Length comes from the two beats, so an end_beat at or before start_beat renders nothing.
  int64_t len = beatSample(end_beat) - start;
  Noise nl(seedOf(start, 9)), nr(seedOf(start, 10));
  Svf fl, fr;
  Osc tone;
  each(mix, start, len, [&](int64_t i, int64_t n, double) {
    double x = static_cast<double>(i) / static_cast<double>(len);
    if ((i & 63) == 0) {
      // Across the riser the bandpass sweeps 250·40^x from 250 Hz to 10 kHz (the right side 10%
      // higher) and the tone climbs two octaves, note 45 to 69, that is 110 Hz to 440 Hz, all
      // updated every 64 samples.
      double hz = 250.0 * std::pow(40.0, x);
      fl.set(hz, 2.5, kRate);
      fr.set(hz * 1.1, 2.5, kRate);
      tone.setHz(midiHz(45.0 + 24.0 * x), kRate);
    }
    fl.process(nl.next());
    fr.process(nr.next());
    float s = tone.saw() * 0.25f;
    tone.advance();
    float amp = static_cast<float>(x * x) * velocity * 0.5f * tailFade(i, len);
    if (n < 0) return;
    float l = (fl.band + s) * amp, r = (fr.band + s) * amp;
    mix.drum_l[n] += l;
    mix.drum_r[n] += r;
    mix.reverb_send[n] += (l + r) * 0.3f;
  });
}

void whoosh(Mix& mix, double land, double beats, float velocity, float pan) {
  // It starts beats before land, so the swell peaks on land itself.
  int64_t start = beatSample(land - beats);
  int64_t rise = beatSample(land) - start;
  int64_t len = rise + frames(0.5);
  Noise noise(seedOf(start, 11));
  Svf bp;
  each(mix, start, len, [&](int64_t i, int64_t n, double t) {
    double x = static_cast<double>(i) / static_cast<double>(rise);
    double amp, hz;
    if (i < rise) {
      // While rising, the level follows x³ and the centre 400·15^x, reaching 6000 Hz at land;
      // afterwards both decay from there over the 0.5 s tail.
      amp = x * x * x;
      hz = 400.0 * std::pow(15.0, x);
    } else {
      double after = t - static_cast<double>(rise) / kRate;
      amp = std::exp(-after / 0.12);
      hz = 6000.0 * std::exp(-after / 0.2);
    }
    if ((i & 63) == 0) bp.set(hz, 1.8, kRate);
    bp.process(noise.next());
    // Pan sweeps from -pan to +pan during the rise and stays at +pan afterwards.
    float p = static_cast<float>(pan * (2.0 * std::min(x, 1.0) - 1.0));
    Pan g = panGains(p);
    float v = bp.band * static_cast<float>(amp) * velocity * 0.7f * tailFade(i, len);
    if (n < 0) return;
    mix.drum_l[n] += v * g.l;
    mix.drum_r[n] += v * g.r;
    mix.reverb_send[n] += v * 0.4f;
  });
}

void glitch(Mix& mix, double beat, double beats, float velocity, uint32_t seed) {
  int64_t start = beatSample(beat);
  int64_t len = frames(beats * kBeatSeconds);
  Noise rnd(seed * 2654435761u + 12345u);
  constexpr int64_t slice = kBeatSamples / 8;
  float held = 0.0f;
  int64_t hold_every = 8;
  bool gate = true;
  Osc tone;
  each(mix, start, len, [&](int64_t i, int64_t n, double) {
    if (i % slice == 0) {
      // A new thirty-second: new crush rate, pitch and gate.
      hold_every = 4 + static_cast<int64_t>((rnd.next() + 1.0f) * 14.0f);
      tone.setHz(midiHz(60.0 + std::floor((rnd.next() + 1.0f) * 12.0f)), kRate);
      gate = rnd.next() > -0.5f;
    }
    // Sample-and-hold: held changes only when i is a multiple of hold_every, counted from the
    // voice start rather than from the slice start, which crushes the rate.
    if (i % hold_every == 0) held = tone.square() * 0.6f + rnd.next() * 0.4f;
    tone.advance();
    float v = gate ? held * velocity * 0.22f * tailFade(i, len) : 0.0f;
    if (n < 0) return;
    // Alternate slices lean left and right, 1.0 against 0.4.
    bool left = ((i / slice) & 1) == 0;
    mix.drum_l[n] += v * (left ? 1.0f : 0.4f);
    mix.drum_r[n] += v * (left ? 0.4f : 1.0f);
  });
}

}  // namespace soundtrack
