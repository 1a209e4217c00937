#pragma once
// The vortex's tunnel depth and wireframe headphones: segments in model units, built anew every frame.
#include <cstdint>

// The tunnel's depth is 9 / r + vortexTravel(l, p), l seconds since beat 186 and p the beat's
// fall from 1 to 0. The beat kick grows with l until vortex_kick_cap_s and keeps that size from
// then on: grown further, consecutive frames swing between a white flood and a dark tunnel.
// At 0.8 s (a kick of 0.396) the scene flashes at most twice in any second, and arms and rings
// still jump visibly on every beat.
constexpr float vortex_kick_cap_s = 0.8f;
float vortexTravel(float l, float p);

struct Point3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct Segment3f {
  Point3f a;
  Point3f b;
};

struct SegmentList {
  static constexpr uint64_t capacity = 256;
  uint64_t count = 0;
  Segment3f segments[capacity];
};

// Appends one segment; beyond the capacity it is dropped.
void appendSegment(SegmentList& list, Point3f a, Point3f b);
// The closed polygon centre + radius (axis_u cos θ + axis_v sin θ) with n corners, as n segments.
void appendRing3D(SegmentList& list, Point3f centre, Point3f axis_u, Point3f axis_v, float radius, uint64_t n);
// Every segment of the headphones, in drawing order.
void buildHeadphones(SegmentList& list);

// The turn, tilt, roll and size of the headphones at demo beat b on a width x height canvas.
struct HeadphonePose {
  float cos_yaw = 1.0f, sin_yaw = 0.0f;
  float cos_roll = 1.0f, sin_roll = 0.0f;
  float scale = 0.0f;
  float centre_x = 0.0f, centre_y = 0.0f;
};
HeadphonePose headphonePose(float b, float width, float height);

struct ProjectedPoint {
  float x = 0.0f;
  float y = 0.0f;
  float depth = 0.0f;  // after yaw and tilt, before the roll; negative is nearer the viewer
};
ProjectedPoint projectPoint(const HeadphonePose& pose, Point3f p);
