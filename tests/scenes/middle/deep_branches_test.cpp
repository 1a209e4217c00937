/*
 * Checks branch growth and its drawing. growBranches fills caller-owned segment and node arrays
 * from the canvas size, gives the same result on each call and stops at each array's limit. The
 * draw calls write nothing outside beats 10 to 29, and listBranchPulses reports the pulses behind
 * the growth front. drawBranchArc skips arcs whose ends are too close together. The node count
 * goes in and comes back by reference, so growth can start with nodes already counted.
 */
#include "scenes/middle/deep_branches.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/guarded_canvas.h"

namespace {

// One growth result: the segment and node arrays plus the counts that growBranches reports.
struct Grown {
  BranchSegment segments[max_branch_segments];
  BranchNode nodes[max_branch_nodes];
  uint64_t node_count = 0;
  uint64_t count = 0;
};

// Endpoints are compared bit for bit with memcmp, so the same coordinates must come out exactly,
// not just within a tolerance.
bool sameSegments(const Grown& a, const Grown& b) {
  if (a.count != b.count || a.node_count != b.node_count) return false;
  for (uint64_t i = 0; i < a.count; ++i) {
    const BranchSegment &x = a.segments[i], &y = b.segments[i];
    if (std::memcmp(&x.start, &y.start, sizeof x.start) || std::memcmp(&x.end, &y.end, sizeof x.end) ||
        x.start_dist != y.start_dist || x.end_dist != y.end_dist || x.generation != y.generation || x.root != y.root)
      return false;
  }
  return true;
}

bool samePlanes(const GuardedCanvas& a, const GuardedCanvas& b) {
  const size_t bytes = a.canvas.pixel_count * sizeof(Color);
  return std::memcmp(a.canvas.color, b.canvas.color, bytes) == 0 &&
         std::memcmp(a.canvas.glow, b.canvas.glow, bytes) == 0;
}

TEST(DeepBranches, GrowthIsTheSameEveryCallAndFollowsTheCanvasSize) {
  // Static storage keeps the full-size arrays off the stack and starts every count at zero.
  static Grown a, b, c;
  a.count = growBranches(177, 98, a.segments, a.nodes, a.node_count);
  b.count = growBranches(177, 98, b.segments, b.nodes, b.node_count);
  c.count = growBranches(200, 100, c.segments, c.nodes, c.node_count);
  EXPECT_GT(a.count, 100u);
  EXPECT_TRUE(sameSegments(a, b));
  EXPECT_FALSE(sameSegments(a, c));
  // The roots are the first nodes; segments keep their root's index and grow outward.
  EXPECT_FLOAT_EQ(a.nodes[0].position.x, 0.26f * 177);
  EXPECT_FLOAT_EQ(a.nodes[1].position.y, 0.28f * 98);
  for (uint64_t i = 0; i < a.count; ++i) {
    // At most two roots and four generations, and every segment ends farther along its path than
    // it starts.
    ASSERT_LE(a.segments[i].root, 1);
    ASSERT_LE(a.segments[i].generation, 3);
    ASSERT_GT(a.segments[i].end_dist, a.segments[i].start_dist);
  }
}

TEST(DeepBranches, ListsStopAtTheirLimits) {
  static Grown big;
  // On a huge canvas no grower leaves, so growth runs into every limit.
  big.count = growBranches(5000, 5000, big.segments, big.nodes, big.node_count);
  EXPECT_EQ(big.count, max_branch_segments);
  EXPECT_LE(big.node_count, max_branch_nodes);
  static Grown late;
  // Started with 127 nodes already counted, the call ends with 128.
  late.node_count = 127;
  late.count = growBranches(177, 98, late.segments, late.nodes, late.node_count);
  EXPECT_EQ(late.node_count, 128u);
}

TEST(DeepBranches, DrawOnlyBetweenBeatsTenAndTwentyNine) {
  // Beats below 10 and from 29 on leave both planes as they were, for the branches and arcs and
  // for the pulses.
  for (float b : {-1.0f, 5.0f, 9.99f, 29.0f, 33.0f}) {
    GuardedCanvas g(177, 98), untouched(177, 98);
    drawBranchesAndArcs(g.canvas, b);
    drawBranchPulses(g.canvas, b, nullptr, 0.0f);
    EXPECT_TRUE(samePlanes(g, untouched)) << b;
  }
  for (float b : {11.0f, 16.0f, 25.0f}) {
    GuardedCanvas g(177, 98), untouched(177, 98);
    drawBranchesAndArcs(g.canvas, b);
    EXPECT_FALSE(samePlanes(g, untouched)) << b;
    EXPECT_TRUE(g.guardsIntact());
  }
}

TEST(DeepBranches, PulsesBehindTheFront) {
  BranchPulse pulses[max_branch_pulses];
  const float b = 10.05f;
  const int n = listBranchPulses(b, branchGates(b).front, pulses);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(pulses[0].root, 0);  // the pulse that left at beat 10: e = 2
  // Pulses move 32 units a beat, so 0.05 beat after leaving, one is 1.6 units out.
  EXPECT_NEAR(pulses[0].at, 0.05f * 32.0f, 1e-4f);
  EXPECT_EQ(listBranchPulses(5.9f, 0.0f, pulses), 0);
  // With the front fully out at beat 20, the pulses of beats 20, 18 and 16, roots taking turns;
  // the one of beat 14 is more than 20 units past the front.
  ASSERT_EQ(listBranchPulses(20.0f, 108.8f, pulses), 3);
  EXPECT_EQ(pulses[0].root, 1);
  EXPECT_EQ(pulses[1].root, 0);
  // At 4 beats old, the beat-16 pulse is 128 units out, 19.2 past the 108.8 front; the beat-14
  // pulse, at 192, is too far.
  EXPECT_EQ(pulses[2].at, 128.0f);
}

TEST(DeepBranches, ArcsNeedTwoPixelsBetweenTheirEnds) {
  GuardedCanvas g(60, 40), untouched(60, 40);
  // Ends about 1.2 apart draw nothing; ends 120 apart, both off the 60-wide canvas, draw the part
  // that is visible.
  drawBranchArc(g.canvas, {20.0f, 20.0f}, {21.2f, 21.0f}, 1.0f, 77u);
  EXPECT_TRUE(samePlanes(g, untouched));
  drawBranchArc(g.canvas, {-30.0f, 20.0f}, {90.0f, 21.0f}, 1.0f, 77u);  // clipped at both sides
  EXPECT_FALSE(samePlanes(g, untouched));
  EXPECT_TRUE(g.guardsIntact());
}

}  // namespace
