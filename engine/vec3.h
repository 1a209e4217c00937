#pragma once
// A 3D point or direction for the scenes' small projections, in 32-bit floats.
#include <cmath>

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// v scaled to length 1, or v unchanged when it is too short to have a direction.
inline Vec3 normalisedIfLong(Vec3 v) {
  const float len = std::sqrt(dot(v, v));
  return len > 1e-9f ? Vec3{v.x / len, v.y / len, v.z / len} : v;
}
