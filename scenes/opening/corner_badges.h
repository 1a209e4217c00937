#pragma once
// Two small badges over the vortex, a DJ badge and an LED level meter, each on a dark panel,
// hopping from corner to corner every two beats while staying diagonally apart.
#include <cstdint>

#include "engine/canvas.h"

// How a badge walks round the corners. Corner indices: 0 bottom right, 1 top right, 2 top left,
// 3 bottom left.
struct CornerHopSchedule {
  uint32_t hop_count;
  float first_hop;  // beats after beat 200 at which the first hop ends
  float hop_step;   // beats from the end of one hop to the end of the next
  float hop_time;   // beats a hop lasts
  int32_t start_corner;
  bool ascending;  // true: each hop goes to corner index + 1, false: to index - 1
};

extern const CornerHopSchedule badge_schedule;
extern const CornerHopSchedule meter_schedule;

struct CornerHop {
  int32_t x = 0;
  int32_t y = 0;
  bool moving = false;
};

// Top-left pixel of a badge at beat b; right and bottom are its coordinates in the far corners.
CornerHop cornerHopPosition(const CornerHopSchedule& schedule, int32_t right, int32_t bottom, float b);

// The headphones icon at (x, y) and the label to its right. glow_only adds light and leaves the
// colour plane alone (the trailing copies of a hop).
void drawDjBadge(Canvas& canvas, int32_t x, int32_t y, Color colour, Color glow_colour, bool glow_only,
                 int32_t bounce, float alpha, float mix, float phase, float flash);

// Darkens the light behind a badge over x0..x1 by y0..y1 (ends included) and flashes it in.
void drawBadgePanel(Canvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float fill, float dim,
                    float alpha);

// Ten LED columns, the left one at x, the bottom segment row at y + 11.
void drawLevelMeter(Canvas& canvas, int32_t x, int32_t y, bool glow_only, float b, float alpha, float pulse,
                    float gain, float flash);

// Both badges with their panels at demo beat b; draws nothing outside 200 < b < 232.
void drawCornerBadges(Canvas& canvas, float b);
