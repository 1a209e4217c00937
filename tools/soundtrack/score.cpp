#include "tools/soundtrack/score.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/soundtrack/instruments.h"

namespace soundtrack {
namespace {

// ---- Harmony ---------------------------------------------------------------------------------

struct Chord {
  double root;      // bass note
  double notes[4];  // pad voicing
};

struct Progression {
  const Chord* chords;
  int count;
  double beats_per_chord;
};

// A minor, the home key: Am F C G.
const Chord kHome[] = {
    {45, {57, 60, 64, 69}}, {41, {57, 60, 65, 69}}, {48, {55, 60, 64, 67}}, {43, {55, 59, 62, 67}}};
// D minor for the deep: Dm Bb F C, slow.
const Chord kDeep[] = {
    {38, {50, 53, 57, 62}}, {34, {50, 53, 58, 62}}, {41, {48, 53, 57, 60}}, {36, {48, 52, 55, 60}}};
// C major for the closing theme: C G Am F.
const Chord kWarm[] = {
    {48, {55, 60, 64, 67}}, {43, {55, 59, 62, 67}}, {45, {57, 60, 64, 69}}, {41, {57, 60, 65, 69}}};

const Progression kHomeBars{kHome, 4, 4.0};
const Progression kHomeSlow{kHome, 4, 8.0};
const Progression kDeepSlow{kDeep, 4, 8.0};
const Progression kWarmBars{kWarm, 4, 4.0};

const Chord& chordAt(const Progression& p, double origin, double beat) {
  int64_t i = static_cast<int64_t>(std::floor((beat - origin) / p.beats_per_chord));
  int64_t k = ((i % p.count) + p.count) % p.count;
  return p.chords[k];
}

// ---- Automation lanes ------------------------------------------------------------------------

struct Point {
  double beat;
  float value;
};

// Pad and arpeggio brightness over the whole track, in Hz; interpolated on a log scale.
const Point kCutoffLane[] = {
    {0, 300},    {16, 1800},  {32, 2600},  {64, 2600},  {66, 900},   {80, 2200},  {88, 2600},
    {132, 3000}, {182, 3000}, {186, 800},  {190, 2000}, {214, 2000}, {216, 4500}, {227.9, 3000},
    {228, 600},  {234, 5000}, {238, 5000}, {242, 700},  {254, 700},  {260, 5000}, {262, 5000},
    {266, 700},  {278, 700},  {284, 5000}, {288, 5000}, {290, 1200}, {292, 2500}, {324, 3200},
    {356, 600},  {394, 400},  {413, 600},  {432, 1500}, {471, 2500}, {511, 2500}, {515, 900},
    {524, 900},  {532, 3500}, {573, 3500}, {579, 700},  {590, 1500}, {610, 4000}, {616, 2500},
    {646, 1800}, {676, 3000}, {688, 2000}, {700, 800}};

float lane(const Point* points, size_t count, double beat, bool logarithmic) {
  if (beat <= points[0].beat) return points[0].value;
  for (size_t i = 1; i < count; ++i) {
    if (beat < points[i].beat) {
      const Point& a = points[i - 1];
      const Point& b = points[i];
      double x = (beat - a.beat) / (b.beat - a.beat);
      if (logarithmic)
        return static_cast<float>(a.value * std::pow(static_cast<double>(b.value / a.value), x));
      return static_cast<float>(a.value + (b.value - a.value) * x);
    }
  }
  return points[count - 1].value;
}

float padCutoff(double beat) {
  return lane(kCutoffLane, sizeof kCutoffLane / sizeof kCutoffLane[0], beat, true);
}

float brightnessAt(double beat) { return std::min(1.0f, padCutoff(beat) / 4000.0f); }

// Hard stops and fades: the pictures cut to black or hold their breath there. Just before the
// finale at 610 everything draws back a little, so the riser and the fireworks do not bury it.
const Point kLevelLane[] = {{0, 1},      {354.5, 1},  {354.52, 0}, {355.98, 0}, {356, 1},
                            {388, 1},    {392, 0},    {393.98, 0}, {394, 1},    {470.5, 1},
                            {470.55, 0}, {470.98, 0}, {471, 1},    {609.8, 1},  {609.85, 0.3},
                            {609.998, 0.3}, {610, 1},   {611, 1},    {614, 0},
                            {615.98, 0}, {616, 1},    {696.5, 1},  {698.6, 0},  {700, 0}};

// Deterministic choice for ornaments: the same beat always gives the same pick.
uint32_t pick(double beat, uint32_t salt) {
  uint32_t x = static_cast<uint32_t>(beat * 64.0) * 0x9E3779B1u ^ salt * 0x85EBCA6Bu;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

// ---- Patterns --------------------------------------------------------------------------------

void kicksEvery(Mix& mix, double from, double to, double step, float velocity) {
  for (double b = from; b < to - 1e-9; b += step) kick(mix, b, velocity);
}

void oddKicks(Mix& mix, int from, int to, float velocity) {
  for (int b = from; b < to; ++b)
    if (b & 1) kick(mix, b, velocity);
}

// Sixteenth hats, the off-beat eighth accented, alternating a little left and right.
void hats16(Mix& mix, double from, double to, float velocity) {
  for (double b = from; b < to - 1e-9; b += 0.25) {
    double f = b - std::floor(b);
    float v = f == 0.5 ? 1.0f : (f == 0.0 ? 0.55f : 0.4f);
    hat(mix, b, velocity * v, false, f < 0.5 ? -0.25f : 0.25f);
  }
}

void openHats(Mix& mix, double from, double to, float velocity) {
  for (double b = std::floor(from) + 0.5; b < to; b += 1.0) hat(mix, b, velocity, true, 0.1f);
}

void tickEveryBeat(Mix& mix, double from, double to, float velocity) {
  for (double b = from; b < to - 1e-9; b += 1.0) hat(mix, b, velocity, false, 0.3f);
}

// Claps on the second and fourth beat of each bar counted from `origin`.
void backbeat(Mix& mix, double from, double to, double origin, float velocity) {
  for (double b = from; b < to - 1e-9; b += 1.0) {
    int64_t k = static_cast<int64_t>(std::floor(b - origin));
    if ((k & 1) == 1) clap(mix, b, velocity);
  }
}

void offBass(Mix& mix, double from, double to, const Progression& p, double origin,
             double transpose, float velocity) {
  for (double b = from; b < to - 1e-9; b += 1.0) {
    const Chord& c = chordAt(p, origin, b);
    bass(mix, b + 0.5, 0.36, c.root + transpose, velocity, 260.0f, 4.0f);
  }
}

// Rolling sixteenths that leave the beat itself to the kick.
void rollingBass(Mix& mix, double from, double to, const Progression& p, double origin,
                 double transpose, float velocity) {
  for (double b = from; b < to - 1e-9; b += 1.0) {
    const Chord& c = chordAt(p, origin, b);
    for (double s : {0.25, 0.5, 0.75})
      bass(mix, b + s, 0.2, c.root + transpose + (s == 0.5 ? 12.0 : 0.0), velocity * 0.9f, 320.0f,
           3.0f);
  }
}

void pads(Mix& mix, double from, double to, const Progression& p, double origin, double transpose,
          float velocity) {
  double b = from;
  while (b < to - 1e-9) {
    double next = origin + (std::floor((b - origin) / p.beats_per_chord) + 1.0) * p.beats_per_chord;
    double end = std::min(next, to);
    const Chord& c = chordAt(p, origin, b);
    double notes[4];
    for (int i = 0; i < 4; ++i) notes[i] = c.notes[i] + transpose;
    pad(mix, b, end - b, notes, 4, velocity, padCutoff);
    b = end;
  }
}

// Up-and-down arpeggio over the chord, an octave above the pad.
void arp(Mix& mix, double from, double to, const Progression& p, double origin, double transpose,
         double step, float velocity) {
  static const int order[8] = {0, 1, 2, 3, 2, 1, 3, 1};
  int i = 0;
  for (double b = from; b < to - 1e-9; b += step, ++i) {
    const Chord& c = chordAt(p, origin, b);
    double note = c.notes[order[i & 7]] + 12.0 + transpose;
    pluck(mix, b, step * 0.9, note, velocity, (i & 1) ? 0.35f : -0.35f, brightnessAt(b));
  }
}

struct Note {
  double at, beats, note;
};

// The main theme over Am F C G, sixteen beats.
const Note kTheme[] = {{0, 1.5, 76},   {1.5, 0.5, 74}, {2, 1, 72},      {3, 1, 71},  {4, 1.5, 72},
                       {5.5, 0.5, 69}, {6, 1, 72},     {7, 1, 77},      {8, 2, 76},  {10, 1, 79},
                       {11, 1, 76},    {12, 1.5, 74},  {13.5, 0.5, 71}, {14, 1, 74}, {15, 1, 67}};
// The closing theme over C G Am F.
const Note kWarmTheme[] = {{0, 2, 76},      {2, 1, 79},  {3, 1, 84},  {4, 2, 83},  {6, 1, 79},
                           {7, 1, 74},      {8, 2, 72},  {10, 1, 76}, {11, 1, 81}, {12, 1.5, 81},
                           {13.5, 0.5, 79}, {14, 1, 77}, {15, 1, 76}};

template <size_t N>
void melody(Mix& mix, double from, double to, const Note (&phrase)[N], double transpose,
            float velocity, float pan = 0.0f) {
  for (double start = from; start < to - 1e-9; start += 16.0)
    for (const Note& n : phrase) {
      if (start + n.at >= to) break;
      lead(mix, start + n.at, std::min(n.beats, to - start - n.at) * 0.95, n.note + transpose,
           velocity, pan, brightnessAt(start + n.at));
    }
}

// A snare roll that speeds up: eighths, then sixteenths, then thirty-seconds.
void snareBuild(Mix& mix, double from, double to, float velocity) {
  double len = to - from;
  for (double b = from; b < to - 1e-9;) {
    double x = (b - from) / len;
    snare(mix, b, velocity * static_cast<float>(0.35 + 0.65 * x));
    b += x < 0.5 ? 0.5 : (x < 0.75 ? 0.25 : 0.125);
  }
}

// ---- Sections --------------------------------------------------------------------------------

// 0-16: no kick; pads and sparkles, a soft hit at 8, a strong one at 12, a short rise into 16.
void intro(Mix& mix) {
  pads(mix, 0.0, 16.0, kHomeSlow, 0.0, 0.0, 0.9f);
  subBass(mix, 0.0, 16.0, 33.0, 0.35f);
  static const double pent[5] = {81, 84, 86, 88, 91};
  for (double b = 2.0; b < 7.4; b += 0.25)
    if (pick(b, 1) % 3 != 0)
      pluck(mix, b, 0.2, pent[pick(b, 2) % 5], 0.35f, (pick(b, 3) & 1) ? 0.6f : -0.6f, 0.8f, 0.5f);
  hit(mix, 8.0, 0.45f, 0.4f);
  hit(mix, 12.0, 1.0f);
  whoosh(mix, 10.25, 1.75, 0.35f, 0.7f);
  whoosh(mix, 14.25, 1.75, 0.45f, -0.7f);
  riser(mix, 14.0, 16.0, 0.6f);
}

// 16-32: kick on the odd beats growing in, a tick on every beat, stabs on the logo flashes.
void plasma(Mix& mix) {
  for (int b = 17; b < 32; b += 2) kick(mix, b, 0.45f + 0.4f * static_cast<float>(b - 17) / 14.0f);
  tickEveryBeat(mix, 16.0, 32.0, 0.6f);
  pads(mix, 16.0, 32.0, kHomeBars, 16.0, 0.0, 0.9f);
  offBass(mix, 24.0, 32.0, kHomeBars, 16.0, 0.0, 0.5f);
  for (int b = 19; b <= 27; b += 2) {
    const Chord& c = chordAt(kHomeBars, 16.0, b);
    for (double n : c.notes) pluck(mix, b, 0.4, n + 12.0, 0.35f, 0.0f, 0.9f, 0.4f);
  }
  riser(mix, 28.0, 32.0, 0.55f);
}

// 32-64: the full groove on odd-beat kicks, crashes every eight beats; 64-88 the breakdown.
void scrollGroove(Mix& mix) {
  oddKicks(mix, 33, 64, 1.0f);
  for (double b : {32.0, 40.0, 48.0, 56.0}) crash(mix, b, 0.9f);
  for (double b = 34.0; b < 64.0; b += 4.0) clap(mix, b, 0.7f);
  hats16(mix, 32.0, 64.0, 0.55f);
  openHats(mix, 32.0, 64.0, 0.35f);
  offBass(mix, 32.0, 64.0, kHomeBars, 32.0, 0.0, 0.85f);
  pads(mix, 32.0, 64.0, kHomeBars, 32.0, 0.0, 0.8f);
  arp(mix, 32.0, 64.0, kHomeBars, 32.0, 0.0, 0.25, 0.45f);
  melody(mix, 48.0, 64.0, kTheme, 0.0, 0.7f);

  // The break: pads and the theme alone, then a rise into the accents.
  pads(mix, 64.0, 88.0, kHomeBars, 64.0, 0.0, 1.0f);
  melody(mix, 68.0, 84.0, kTheme, 0.0, 0.75f);
  arp(mix, 76.0, 88.0, kHomeBars, 64.0, 0.0, 0.5, 0.3f);
  whoosh(mix, 88.0, 4.0, 0.5f, 0.8f);
}

// 88-132: accent hits exactly on the picture's accents, an accelerating roll 120-124.
void accents(Mix& mix) {
  static const double hits[] = {88,  96,    104,   108,   112,   114, 116, 118,
                                120, 120.8, 121.6, 122.4, 123.2, 124, 130, 131};
  for (double b : hits) hit(mix, b, b >= 120.0 && b < 124.0 ? 0.8f : 1.0f);
  pads(mix, 88.0, 132.0, kHomeBars, 88.0, 0.0, 0.85f);
  arp(mix, 88.0, 120.0, kHomeBars, 88.0, 0.0, 0.25, 0.45f);
  hats16(mix, 96.0, 120.0, 0.4f);
  for (double b = 88.5; b < 120.0; b += 1.0)
    bass(mix, b, 0.36, chordAt(kHomeBars, 88.0, b).root, 0.7f, 260.0f, 4.0f);
  melody(mix, 104.0, 120.0, kTheme, 12.0, 0.45f, 0.2f);
  // Claps double up between the roll's hits, faster toward 124; they stay out of the low end.
  for (double b = 120.0; b < 124.0;) {
    clap(mix, b, 0.5f + 0.1f * static_cast<float>(b - 120.0));
    b += b < 122.0 ? 0.4 : (b < 123.2 ? 0.2 : 0.1);
  }
  riser(mix, 124.0, 130.0, 0.6f);
}

// 133-148: the groove back (133 a peak), a fill 142-148 into the raster bars; the kick goes on
// under the fill, as the pictures keep kicking up to the wipe's end.
void scrollReturn(Mix& mix) {
  crash(mix, 133.0, 1.0f);
  oddKicks(mix, 133, 148, 1.0f);
  hats16(mix, 133.0, 142.0, 0.55f);
  for (double b = 134.0; b < 142.0; b += 4.0) clap(mix, b, 0.7f);
  offBass(mix, 133.0, 142.0, kHomeBars, 132.0, 0.0, 0.85f);
  pads(mix, 132.0, 148.0, kHomeBars, 132.0, 0.0, 0.8f);
  arp(mix, 133.0, 148.0, kHomeBars, 132.0, 0.0, 0.25, 0.4f);
  snareBuild(mix, 142.0, 146.0, 0.8f);
  static const double toms[] = {50, 47, 45, 43, 40, 38, 36, 33};
  // The toms leave beat 147 to the kick, and fall silent before it so it stands clear.
  for (int i = 0; i < 8; ++i)
    if (i != 3 && i != 4) tom(mix, 146.0 + 0.25 * i, 0.8f, toms[i], 0.6f - 0.15f * i);
  riser(mix, 144.0, 148.0, 0.5f);
}

// 148-182: chip intro with three blips for "RUN", the drop at 158, four on the floor from 162.
void rasterBars(Mix& mix) {
  static const double chip[8] = {69, 72, 76, 81, 76, 72, 69, 64};
  for (int i = 0; i < 32; ++i) blip(mix, 148.0 + 0.25 * i, 0.24, chip[i & 7], 0.6f, 0.2f);
  for (int i = 0; i < 8; ++i) blip(mix, 156.0 + 0.25 * i, 0.24, chip[i & 7] + 12.0, 0.6f, -0.2f);
  for (double b : {152.0, 153.0, 154.0}) blip(mix, b, 0.5, 93.0, 1.2f, 0.0f);

  hit(mix, 158.0, 1.0f);
  pads(mix, 158.0, 182.0, kHomeBars, 158.0, 0.0, 0.7f);
  rollingBass(mix, 158.0, 182.0, kHomeBars, 158.0, 0.0, 0.7f);
  for (int i = 0; i < 24 * 4; ++i)
    blip(mix, 158.0 + 0.25 * i, 0.24, chordAt(kHomeBars, 158.0, 158.0 + 0.25 * i).notes[i & 3] + 24,
         0.4f, (i & 1) ? 0.5f : -0.5f);
  kicksEvery(mix, 162.0, 182.0, 1.0, 1.0f);
  for (double b : {162.0, 174.0}) crash(mix, b, 1.0f);
  // The pictures flash every three beats from 158.
  for (double b = 158.0; b < 182.0; b += 3.0) clap(mix, b, 0.45f);
  hats16(mix, 162.0, 182.0, 0.5f);
  backbeat(mix, 162.0, 182.0, 162.0, 0.6f);
  for (double b : {165.0, 167.0, 169.0, 177.0})
    for (int s = 0; s < 4; ++s) snare(mix, b + 0.25 * s, 0.45f + 0.15f * s);
}

// 182-190: the bars fall apart; 190-228: the vortex, driving, up a whole tone at 214.
void vortex(Mix& mix) {
  static const double fall[] = {57, 55, 52, 50, 48, 45, 43, 40};
  for (int i = 0; i < 8; ++i) tom(mix, 182.0 + 0.25 * i, 0.7f, fall[i], -0.5f + 0.14f * i);
  pads(mix, 182.0, 190.0, kHomeSlow, 182.0, 0.0, 0.9f);
  subBass(mix, 184.0, 6.0, 33.0, 0.5f);
  riser(mix, 186.0, 190.0, 0.7f);

  hit(mix, 190.0, 0.9f);
  kicksEvery(mix, 190.0, 228.0, 1.0, 1.0f);
  hats16(mix, 190.0, 228.0, 0.55f);
  openHats(mix, 190.0, 228.0, 0.4f);
  backbeat(mix, 190.0, 228.0, 190.0, 0.65f);
  for (double b = 187.0; b < 227.0; b += 3.0) hat(mix, b, 0.8f, true, -0.3f);
  offBass(mix, 190.0, 214.0, kHomeBars, 190.0, 0.0, 0.9f);
  offBass(mix, 214.0, 228.0, kHomeBars, 214.0, 2.0, 0.9f);
  pads(mix, 190.0, 214.0, kHomeBars, 190.0, 0.0, 0.7f);
  pads(mix, 214.0, 228.0, kHomeBars, 214.0, 2.0, 0.75f);
  arp(mix, 190.0, 214.0, kHomeBars, 190.0, 0.0, 0.25, 0.4f);
  arp(mix, 214.0, 228.0, kHomeBars, 214.0, 2.0, 0.25, 0.45f);
  melody(mix, 200.0, 214.0, kTheme, 0.0, 0.6f, -0.15f);
  crash(mix, 214.0, 0.9f);
  whoosh(mix, 214.0, 2.0, 0.5f, 0.6f);
  melody(mix, 214.0, 226.0, kTheme, 2.0, 0.65f, -0.15f);
  riser(mix, 224.0, 228.0, 0.6f);
}

// 228-292: big hit, filter swells following the pictures, a thin break 260-279.
void howWeDream(Mix& mix) {
  hit(mix, 228.0, 1.0f);
  kicksEvery(mix, 228.0, 260.0, 1.0, 0.95f);
  kicksEvery(mix, 279.0, 292.0, 1.0, 0.95f);
  hats16(mix, 232.0, 260.0, 0.45f);
  hats16(mix, 280.0, 292.0, 0.45f);
  backbeat(mix, 228.0, 260.0, 228.0, 0.55f);
  backbeat(mix, 280.0, 292.0, 228.0, 0.55f);
  offBass(mix, 228.0, 260.0, kHomeBars, 228.0, 0.0, 0.85f);
  offBass(mix, 279.0, 292.0, kHomeBars, 228.0, 0.0, 0.85f);
  pads(mix, 228.0, 292.0, kHomeBars, 228.0, 0.0, 1.0f);
  arp(mix, 228.0, 292.0, kHomeBars, 228.0, 0.0, 0.25, 0.5f);
  // The beams: the theme rises over them.
  melody(mix, 247.0, 256.0, kTheme, 0.0, 0.6f, 0.2f);
  melody(mix, 275.0, 284.0, kTheme, 0.0, 0.6f, -0.2f);
  riser(mix, 288.0, 292.0, 0.55f);
}

// 292-356: tight sixteenth groove, riser into the drop at 324, double time, a hard stop.
void heartInTheData(Mix& mix) {
  kicksEvery(mix, 292.0, 324.0, 1.0, 1.0f);
  hats16(mix, 292.0, 324.0, 0.65f);
  backbeat(mix, 292.0, 324.0, 292.0, 0.65f);
  for (double b = 292.0; b < 324.0; b += 1.0) {
    // Percussion drops on the sixteenth offsets.
    double off = 0.25 * static_cast<double>(1 + pick(b, 7) % 3);
    tom(mix, b + off, 0.4f, 62.0 + static_cast<double>(pick(b, 8) % 5),
        (pick(b, 9) & 1) ? 0.5f : -0.5f);
  }
  rollingBass(mix, 292.0, 318.0, kHomeBars, 292.0, 0.0, 0.8f);
  pads(mix, 292.0, 324.0, kHomeBars, 292.0, 0.0, 0.6f);
  arp(mix, 300.0, 318.0, kHomeBars, 292.0, 0.0, 0.25, 0.4f);
  riser(mix, 318.0, 324.0, 0.85f);
  snareBuild(mix, 320.0, 324.0, 0.7f);

  hit(mix, 324.0, 1.0f);
  kicksEvery(mix, 324.0, 352.0, 1.0, 1.0f);
  hats16(mix, 324.0, 352.0, 0.6f);
  for (double b = 324.0; b < 352.0; b += 2.0) clap(mix, b, 0.6f);
  offBass(mix, 324.0, 352.0, kHomeBars, 324.0, 0.0, 0.9f);
  pads(mix, 324.0, 354.5, kHomeBars, 324.0, 0.0, 0.75f);
  arp(mix, 324.0, 354.5, kHomeBars, 324.0, 0.0, 0.25, 0.45f);
  melody(mix, 336.0, 352.0, kTheme, 12.0, 0.5f);
  // Double time: kick every half beat, snare on the sixteenths between.
  kicksEvery(mix, 352.0, 354.5, 0.5, 0.9f);
  for (double b = 352.25; b < 354.5; b += 0.5) snare(mix, b, 0.7f);
}

// 356-394: deep and slow, sub-heavy, an eighth pulse 366-382, pulses on even beats, fade by 392.
void theDeep(Mix& mix) {
  hit(mix, 356.0, 0.9f);
  hit(mix, 357.0, 0.6f);
  pads(mix, 356.0, 392.0, kDeepSlow, 356.0, 0.0, 0.9f);
  for (double b = 356.0; b < 390.0; b += 8.0)
    subBass(mix, b, 7.6, chordAt(kDeepSlow, 356.0, b).root, 0.8f);
  for (double b = 362.0; b <= 380.0; b += 2.0) kick(mix, b, 0.55f, 0.5f);
  for (double b = 366.0; b < 382.0; b += 0.5)
    pluck(mix, b, 0.3, chordAt(kDeepSlow, 356.0, b).root + 24.0, 0.4f,
          (static_cast<int>(b * 2) & 1) ? 0.4f : -0.4f, 0.3f, 0.45f);
  melody(mix, 372.0, 388.0, kTheme, -7.0, 0.35f);
}

// 394-471: sparse title cards, a pulse every beat 413-432, typing blips, an accelerating figure.
void asmReveal(Mix& mix) {
  hit(mix, 394.0, 0.5f, 0.3f);
  hit(mix, 403.0, 0.5f, 0.3f);
  pads(mix, 394.0, 432.0, kHomeSlow, 394.0, 0.0, 0.75f);
  for (double b = 396.0; b < 412.0; b += 2.0)
    pluck(mix, b + 0.5, 0.3, 88.0 - static_cast<double>(pick(b, 11) % 3) * 5.0, 0.3f, 0.5f, 0.5f,
          0.6f);
  for (double b = 413.0; b < 432.0; b += 1.0) {
    float x = static_cast<float>((b - 413.0) / 19.0);
    kick(mix, b, 0.4f + 0.45f * x, 0.6f);
    bass(mix, b + 0.5, 0.4, chordAt(kHomeSlow, 394.0, b).root, 0.4f + 0.4f * x, 240.0f, 3.0f);
  }
  riser(mix, 428.0, 432.0, 0.5f);

  static const double typing[] = {81, 76, 84, 79, 81, 88, 86, 81, 76, 79};
  for (int i = 0; i < 18; ++i)
    blip(mix, 432.0 + i, 0.3, typing[i % 10], 0.8f, i & 1 ? 0.3f : -0.3f);
  kicksEvery(mix, 432.0, 450.0, 2.0, 0.7f);
  pads(mix, 432.0, 471.0, kHomeBars, 432.0, 0.0, 0.7f);
  offBass(mix, 432.0, 450.0, kHomeBars, 432.0, 0.0, 0.6f);
  whoosh(mix, 455.0, 3.0, 0.6f, 0.8f);
  static const double chars[] = {458.18, 460.60, 462.45, 463.84, 464.91, 465.71, 466.33,
                                 466.80, 467.15, 467.42, 467.62, 468.14, 468.70};
  for (int i = 0; i < 13; ++i) blip(mix, chars[i], 0.25, 76.0 + i, 0.9f, i & 1 ? 0.4f : -0.4f);
  riser(mix, 467.0, 470.5, 0.6f);
}

// 471-524: pop-in hit, pulse every beat, the big hit 486/487, glitches, quiet after 515.
void helloWorld(Mix& mix) {
  hit(mix, 471.0, 0.9f);
  kicksEvery(mix, 472.0, 486.0, 1.0, 0.9f);
  for (double b = 473.0; b <= 481.0; b += 2.0) clap(mix, b, 0.6f);
  hit(mix, 486.0, 1.0f);
  hit(mix, 487.0, 0.85f);
  kicksEvery(mix, 488.0, 511.0, 1.0, 1.0f);
  hats16(mix, 472.0, 511.0, 0.5f);
  for (double b = 489.0; b <= 509.0; b += 2.0) hat(mix, b, 0.8f, true, 0.0f);
  for (double b = 495.0; b <= 509.0; b += 2.0) glitch(mix, b, 0.5, 0.8f, static_cast<uint32_t>(b));
  offBass(mix, 472.0, 511.0, kHomeBars, 471.0, 0.0, 0.85f);
  pads(mix, 471.0, 515.0, kHomeBars, 471.0, 0.0, 0.8f);
  arp(mix, 488.0, 511.0, kHomeBars, 471.0, 0.0, 0.25, 0.45f);
  melody(mix, 495.0, 511.0, kTheme, 0.0, 0.55f);
  // The quiet outro.
  pads(mix, 515.0, 524.0, kHomeSlow, 515.0, -12.0, 0.5f);
  for (double b = 516.0; b < 524.0; b += 1.0)
    pluck(mix, b, 0.3, 81.0 - (static_cast<int>(b) % 4) * 2.0, 0.2f, 0.3f, 0.4f, 0.5f);
}

// 524-571: a flash, a build into the drop at 532, whooshes landing where the pictures sweep.
void earthAndBalloons(Mix& mix) {
  hit(mix, 524.0, 0.6f, 0.4f);
  pads(mix, 524.0, 532.0, kHomeBars, 524.0, 0.0, 0.8f);
  riser(mix, 525.5, 531.4, 0.8f);
  snareBuild(mix, 528.0, 531.4, 0.7f);
  hit(mix, 532.0, 1.0f);
  kicksEvery(mix, 533.0, 571.0, 1.0, 1.0f);
  hats16(mix, 532.0, 571.0, 0.55f);
  openHats(mix, 532.0, 571.0, 0.35f);
  backbeat(mix, 532.0, 571.0, 532.0, 0.65f);
  offBass(mix, 532.0, 571.0, kHomeBars, 532.0, 0.0, 0.9f);
  pads(mix, 532.0, 571.0, kHomeBars, 532.0, 0.0, 0.8f);
  arp(mix, 532.0, 571.0, kHomeBars, 532.0, 0.0, 0.25, 0.45f);
  melody(mix, 548.0, 571.0, kTheme, 0.0, 0.65f);
  float side = 0.8f;
  for (double b : {536.0, 540.0, 544.0, 548.0, 552.0, 556.0, 560.5, 564.5}) {
    whoosh(mix, b, 2.0, 0.6f, side);
    side = -side;
  }

  // 571-616: four on the floor under the shafts, night falls, fireworks, the finale at 610.
  kicksEvery(mix, 571.0, 590.0, 1.0, 1.0f);
  hats16(mix, 571.0, 590.0, 0.5f);
  offBass(mix, 571.0, 590.0, kHomeBars, 571.0, 0.0, 0.85f);
  pads(mix, 571.0, 611.0, kHomeBars, 571.0, 0.0, 0.85f);
  arp(mix, 579.0, 610.0, kHomeBars, 571.0, 0.0, 0.25, 0.4f);
  static const double fireworks[] = {590, 594,   598, 600,   602, 603.5,  604.5, 605.5, 606.25,
                                     607, 607.5, 608, 608.5, 609, 609.25, 609.5, 609.75};
  for (double b : fireworks) {
    hit(mix, b, 0.55f + 0.3f * static_cast<float>((b - 590.0) / 20.0), 0.6f);
    whoosh(mix, b, 0.5, 0.3f, (pick(b, 13) & 1) ? 0.7f : -0.7f);
  }
  riser(mix, 604.0, 610.0, 0.7f);
  hit(mix, 610.0, 1.0f);
  crash(mix, 610.0, 1.0f);
}

// 616-646: steady groove with a double kick at 626-627, a drop 642-644.
void together(Mix& mix) {
  kicksEvery(mix, 616.0, 642.0, 1.0, 1.0f);
  hit(mix, 626.0, 0.7f);
  hit(mix, 627.0, 0.7f);
  crash(mix, 616.0, 0.9f);
  crash(mix, 640.0, 0.9f);
  hats16(mix, 616.0, 642.0, 0.55f);
  openHats(mix, 616.0, 642.0, 0.35f);
  backbeat(mix, 616.0, 642.0, 616.0, 0.65f);
  offBass(mix, 616.0, 642.0, kHomeBars, 616.0, 0.0, 0.9f);
  pads(mix, 616.0, 646.0, kHomeBars, 616.0, 0.0, 0.8f);
  arp(mix, 616.0, 642.0, kHomeBars, 616.0, 0.0, 0.25, 0.45f);
  melody(mix, 624.0, 640.0, kTheme, 12.0, 0.5f);
  riser(mix, 642.0, 646.0, 0.6f);
}

// 646-700: the warm closing theme building into 676, a break, three final hits, the last chord.
void ending(Mix& mix) {
  pads(mix, 646.0, 676.0, kWarmBars, 646.0, 0.0, 0.9f);
  melody(mix, 646.0, 676.0, kWarmTheme, 0.0, 0.6f);
  arp(mix, 654.0, 676.0, kWarmBars, 646.0, 0.0, 0.25, 0.4f);
  kicksEvery(mix, 650.0, 676.0, 1.0, 0.9f);
  hats16(mix, 654.0, 676.0, 0.45f);
  backbeat(mix, 654.0, 676.0, 646.0, 0.55f);
  offBass(mix, 650.0, 676.0, kWarmBars, 646.0, 0.0, 0.8f);
  for (double b = 672.0; b < 676.0; b += 1.0) crash(mix, b, 0.5f);
  riser(mix, 672.0, 676.0, 0.6f);

  pads(mix, 676.0, 688.0, kWarmBars, 676.0, 0.0, 0.8f);
  melody(mix, 676.0, 688.0, kWarmTheme, -12.0, 0.5f);
  for (double b : {680.35, 682.68, 685.01}) blip(mix, b, 0.6, 88.0, 0.6f, 0.0f);

  for (double b : {688.0, 689.0, 690.0}) hit(mix, b, 1.0f);
  static const double last[4] = {48, 55, 60, 64};
  pad(mix, 688.0, 5.0, last, 4, 1.0f, padCutoff, 0.8f);
  subBass(mix, 688.0, 4.0, 36.0, 0.6f);
}

}  // namespace

float masterLevel(double beat) {
  return lane(kLevelLane, sizeof kLevelLane / sizeof kLevelLane[0], beat, false);
}

void writeScore(Mix& mix) {
  intro(mix);
  plasma(mix);
  scrollGroove(mix);
  accents(mix);
  scrollReturn(mix);
  rasterBars(mix);
  vortex(mix);
  howWeDream(mix);
  heartInTheData(mix);
  theDeep(mix);
  asmReveal(mix);
  helloWorld(mix);
  earthAndBalloons(mix);
  together(mix);
  ending(mix);
}

}  // namespace soundtrack
