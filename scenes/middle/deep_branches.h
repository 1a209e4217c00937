#pragma once
// Glowing roots over the deep: regrown from scratch each frame by a deterministic grower, with a
// growth front, lightning arcs between fork points and pulses running out from the roots.
#include <cstdint>

#include "engine/canvas.h"

constexpr uint64_t max_branch_segments = 1400;
constexpr uint64_t max_branch_growers = 96;
constexpr uint64_t max_branch_nodes = 128;
constexpr int max_branch_pulses = 12;

struct BranchPoint {
  float x = 0, y = 0;
};

struct BranchSegment {
  BranchPoint start;
  BranchPoint end;
  float start_dist = 0;  // distance grown from the root at start
  float end_dist = 0;
  uint8_t generation = 0;  // 0 for the first branches, + 1 per fork
  uint8_t root = 0;        // 0 or 1
};

struct BranchGrower {
  BranchPoint position;
  float angle = 0;  // radians
  float dist = 0;
  uint8_t generation = 0;
  uint8_t root = 0;
  bool active = false;
};

// A fork point; the two roots are nodes too.
struct BranchNode {
  BranchPoint position;
  float dist = 0;
};

// (x hashed & 0xFFFF) / 65535, in [0, 1].
float hash16(uint32_t x);

// Fills segments and appends nodes (while node_count < 128; the caller starts it at 0).
// Returns the number of segments.
uint64_t growBranches(float width, float height, BranchSegment (&segments)[max_branch_segments],
                      BranchNode (&nodes)[max_branch_nodes], uint64_t& node_count);

// The layer gates at scene beat b: fade in, fade out and the growth front (distance units).
struct BranchGates {
  float fin = 0, fout = 0, front = 0;
  bool on() const { return fin > 0.0f && fout > 0.0f; }
};
BranchGates branchGates(float b);

// A pulse travelling along the segments of one root.
struct BranchPulse {
  float at = 0;  // distance along the growth
  uint8_t root = 0;
};
// The pulses at beat b behind the front; returns their count.
int listBranchPulses(float b, float front, BranchPulse (&pulses)[max_branch_pulses]);

// One lightning arc from a to b of strength q with seeds s1, s2 (12 jagged points); nothing when
// the ends are less than 2 pixels apart.
void drawBranchArc(Canvas& canvas, BranchPoint a, BranchPoint b, float q, uint32_t s1);

// The roots and arcs, drawn before the screen pass (beats 10 to 29 of the scene).
void drawBranchesAndArcs(Canvas& canvas, float b);
// The pulses, drawn after it. field (width x height, or nullptr when the disc field is off this
// frame) weights them with field_open, the field's opening.
void drawBranchPulses(Canvas& canvas, float b, const float* field, float field_open);
