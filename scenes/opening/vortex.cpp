/*
 * Renders the vortex scene: a tunnel computed per pixel around a wandering centre, then a
 * wireframe pair of headphones drawn as glowing lines, then corner badges between beats 200 and
 * 232. The tunnel overwrites every colour and glow value, so it must come first. l, seconds since
 * the scene's flash, drives the tunnel's drift and tint, while b, in beats, drives the pose, the
 * palette and the per-beat pulses. Each frame the headphones are rebuilt as a list of 3D segments;
 * headphonePose supplies the yaw, roll, scale and centre that projectPoint reads.
 */
#include "scenes/opening/vortex.h"

#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"
#include "scenes/opening/corner_badges.h"
#include "scenes/scenes.h"

namespace {

// Cosine and sine of one fixed tilt about the x axis, used both by projectPoint and when testing
// which way a cup faces.
constexpr float tilt_cos = 0.970295727f;
constexpr float tilt_sin = 0.241921902f;
constexpr Color white{1.0f, 1.0f, 1.0f};

inline Point3f operator+(Point3f a, Point3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point3f operator*(Point3f a, float k) { return {a.x * k, a.y * k, a.z * k}; }

// (0.5 sin + 0.5)^8: thin bright crests.
inline float crest(float phase) {
  const float a = 0.5f * std::sin(phase) + 0.5f;
  const float a2 = a * a;
  const float a4 = a2 * a2;
  return a4 * a4;
}

void drawTunnel(Canvas& canvas, float l, float p) {
  const float W = float(canvas.width), H = float(canvas.height);
  // The centre wanders within 30% of the width and 36% of the height around the middle, driven by
  // products of slow sines.
  const float cx = (0.5f + 0.3f * std::sin(0.37f * l) * std::cos(0.23f * l)) * W;
  const float cy = (0.5f + 0.36f * std::sin(0.29f * l + 1.3f) * std::cos(0.19f * l)) * H;
  // p is 1 on each beat and falls to 0 before the next; its cube makes the flare drop off quickly.
  const float p3 = p * p * p;
  // On each beat the tunnel jumps forward and its rings flare, then both ease back.
  const float travel = vortexTravel(l, p);
  const float ring_gain = 1.0f + 0.7f * p3;
  const float twist = 0.12f * l;
  // Over the first 40 seconds the tint moves from (0.18, 0.8, 1.0) to (1.0, 0.18, 0.85).
  const float f = clamp01(l / 40.0f);
  const Color tint{0.18f + 0.82f * f, 0.8f - 0.62f * f, 1.0f - 0.15f * f};
  for (uint32_t y = 0; y < canvas.height; ++y) {
    const float dy = float(y) - cy;
    Color* color = canvas.color + uint64_t(y) * canvas.width;
    Color* glow = canvas.glow + uint64_t(y) * canvas.width;
    for (uint32_t x = 0; x < canvas.width; ++x) {
      const float dx = float(x) - cx;
      // r is held at 0.5 or more so 9 / r stays finite at the centre; z grows toward the centre,
      // giving depth.
      const float r = std::max(std::sqrt(dx * dx + dy * dy), 0.5f);
      const float angle = std::atan2(dy, dx);
      const float z = 9.0f / r + travel;
      // One turn adds 1 to v, and crest(28πv) repeats every 1/14 of v, so there are 14 spiral
      // arms.
      const float v = 0.45f * z + angle / two_pi + twist;
      const float arms = crest(28.0f * pi * v);
      const float rings = crest(1.8f * pi * z) * ring_gain;
      // The factor smoothstep(r / 26) leaves a dark hole within 26 pixels of the centre; 0.05 is a
      // faint floor elsewhere.
      const float I = smoothstep(r / 26.0f) * (std::max(arms, rings) + 0.05f);
      color[x] = tint * I;
      glow[x] = tint * (0.55f * I);
    }
  }
}

struct LinePoint {
  float x, y;
  Color c;
  float d2;  // glow weight before the frame's gain
};

inline void plotLinePixel(Canvas& canvas, int64_t x, int64_t y, Color c, float weight, float g) {
  if (x < 0 || y < 0 || x >= int64_t(canvas.width) || y >= int64_t(canvas.height)) return;
  const uint64_t i = uint64_t(y) * canvas.width + uint64_t(x);
  const Color w = c * weight;
  Color& dst = canvas.color[i];
  // Colour takes the channel-wise maximum, so crossing lines don't brighten each other, while glow
  // adds up.
  dst = {std::max(dst.r, w.r), std::max(dst.g, w.g), std::max(dst.b, w.b)};
  canvas.glow[i] = canvas.glow[i] + w * g;
}

// Antialiased along the minor axis: two pixels per step of the major axis, weighted by coverage.
void drawGlowLine(Canvas& canvas, LinePoint a, LinePoint b, float gain) {
  const bool major_x = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
  float s0 = major_x ? a.x : a.y, s1 = major_x ? b.x : b.y;
  float m0 = major_x ? a.y : a.x, m1 = major_x ? b.y : b.x;
  if (s1 < s0) {
    // Swapping the points with the axis values keeps the colour and glow interpolation running
    // from a to b.
    std::swap(a, b);
    std::swap(s0, s1);
    std::swap(m0, m1);
  }
  const float extent = s1 - s0;
  // A line shorter than 0.0001 along its major axis is drawn as a single step with t = 0.5.
  const bool point = extent < 0.0001f;
  const float slope = point ? 0.0f : (m1 - m0) / extent;
  // Steps off the canvas along the major axis would only be skipped.
  const float size = float(major_x ? canvas.width : canvas.height);
  // The step range is clamped to the canvas along the major axis; the minor axis is clipped per
  // pixel.
  const float first = std::max(std::round(s0), 0.0f);
  const float last = std::min(std::round(s1), size - 1.0f);
  if (!(first <= last)) return;
  for (int64_t i = int64_t(first); i <= int64_t(last); ++i) {
    const float fi = float(i);
    const float t = point ? 0.5f : clamp01((fi - s0) / extent);
    const float m = m0 + slope * (fi - s0);
    const float fm = std::floor(m);
    // The two pixels share the minor coordinate by its fraction: m = 10.3 gives pixel 10 weight
    // 0.7 and pixel 11 weight 0.3.
    const float w1 = m - fm;
    const Color c = a.c + (b.c - a.c) * t;
    const float g = gain * (a.d2 + (b.d2 - a.d2) * t);
    const int64_t mi = int64_t(fm);
    if (major_x) {
      plotLinePixel(canvas, i, mi, c, 1.0f - w1, g);
      plotLinePixel(canvas, i, mi + 1, c, w1, g);
    } else {
      plotLinePixel(canvas, mi, i, c, 1.0f - w1, g);
      plotLinePixel(canvas, mi + 1, i, c, w1, g);
    }
  }
}

struct Palette {
  Color dark, bright, hot;
};

// Amber turning magenta over beats 214 to 216.
Palette headphonePalette(float b) {
  const float m = clamp01((b - 214.0f) / 2.0f);
  auto mix = [m](Color from, Color to) { return from + (to - from) * m; };
  return {mix({0.3f, 0.07f, 0.02f}, {0.24f, 0.03f, 0.16f}), mix({1.0f, 0.62f, 0.15f}, {1.0f, 0.24f, 0.62f}),
          mix({1.0f, 0.88f, 0.42f}, {1.0f, 0.62f, 0.85f})};
}

// Nearer points are brighter and run hot.
LinePoint shade(const ProjectedPoint& p, const Palette& pal) {
  // Smaller depth is nearer. The brightness factor is 1 at depth -0.45 or less and 0 at +0.45 or
  // more, so d runs from 0.26 to 1; depth 0 gives d ≈ 0.52. Above d = 0.8 the colour moves up to
  // 60% toward hot, and d² becomes the glow weight.
  const float d = 0.26f + 0.74f * std::pow(clamp01(0.5f - 1.1f * p.depth), 1.5f);
  Color c = pal.dark + (pal.bright - pal.dark) * d;
  if (d > 0.8f) c = c + (pal.hot - c) * (0.6f * (d - 0.8f) / 0.2f);
  return {p.x, p.y, c * 1.15f, d * d};
}

// The cup of each side lights up while it faces the viewer.
void drawSpeakers(Canvas& canvas, const HeadphonePose& pose, const Palette& pal) {
  for (float s : {1.0f, -1.0f}) {
    const float ax = 0.9945219f * s;
    // The depth component of the cup's axis (ax, 0.104528464, 0) after the same yaw and tilt as
    // projectPoint; below -0.8 the cup faces the viewer, and k reaches 1 at -0.97.
    const float nz = (0.0f * pose.cos_yaw - ax * pose.sin_yaw) * tilt_cos + 0.104528464f * tilt_sin;
    if (!(nz < -0.8f)) continue;
    const float k = smoothstep((-0.8f - nz) / 0.17f);
    const float xs = 0.33f * s;
    // A single pixel at the front of the cup's outer ring centre.
    const ProjectedPoint p = projectPoint(pose, {xs + 0.085f * ax + 0.01f * ax, -0.0400698f, 0.0f});
    // Truncated toward zero, so anything above -1 lands on the first row or column.
    if (!(p.x > -1.0f && p.x < float(canvas.width) && p.y > -1.0f && p.y < float(canvas.height))) continue;
    const uint64_t i = uint64_t(int64_t(p.y)) * canvas.width + uint64_t(int64_t(p.x));
    const Color c = pal.bright + (white - pal.bright) * (0.9f * k);
    Color& dst = canvas.color[i];
    dst = {std::max(dst.r, c.r), std::max(dst.g, c.g), std::max(dst.b, c.b)};
    canvas.glow[i] = canvas.glow[i] + pal.hot * (0.6f * k);
  }
}

void drawHeadphones(Canvas& canvas, float b) {
  SegmentList list;
  buildHeadphones(list);
  const HeadphonePose pose = headphonePose(b, float(canvas.width), float(canvas.height));
  const Palette pal = headphonePalette(b);
  const float B = b - 190.0f;
  // e falls from 1 on each beat. Over a 3-beat cycle k3 decays from 0.28 during the first beat and
  // holds at 0.0168 for the other two, so the glow peaks at 2.08 × 0.28 ≈ 0.58 at the start of
  // each cycle.
  const float e = std::exp(-5.0f * frac(B));
  float f3 = std::fmod(B, 3.0f);
  if (f3 < 0.0f) f3 += 3.0f;
  const float k3 = f3 < 1.0f ? 0.28f * std::exp(-3.0f * f3) : 0.0168f;
  const float gain = (1.0f + 1.08f * e) * k3;
  for (uint64_t n = 0; n < list.count; ++n) {
    const Segment3f& s = list.segments[n];
    drawGlowLine(canvas, shade(projectPoint(pose, s.a), pal), shade(projectPoint(pose, s.b), pal), gain);
  }
  drawSpeakers(canvas, pose, pal);
}

}  // namespace

float vortexTravel(float l, float p) {
  const float p3 = p * p * p;
  // Up to the cap the kick scales with l; past it the kick term is fixed at 0.495 times the cap,
  // which is 0.55 × 0.9 × the cap, so travel is continuous there.
  if (l <= vortex_kick_cap_s) return 0.55f * l * (1.0f + 0.9f * p3);
  return 0.55f * l + 0.495f * vortex_kick_cap_s * p3;
}

void appendSegment(SegmentList& list, Point3f a, Point3f b) {
  // Segments past the list's capacity are dropped without notice.
  if (list.count >= SegmentList::capacity) return;
  list.segments[list.count++] = {a, b};
}

void appendRing3D(SegmentList& list, Point3f centre, Point3f axis_u, Point3f axis_v, float radius, uint64_t n) {
  auto corner = [&](uint64_t k) {
    const float theta = two_pi * float(k) / float(n);
    return centre + (axis_u * std::cos(theta) + axis_v * std::sin(theta)) * radius;
  };
  // Without this return n = 0 would still add the closing segment, with n - 1 wrapped around.
  if (n == 0) return;
  for (uint64_t k = 1; k < n; ++k) appendSegment(list, corner(k - 1), corner(k));
  appendSegment(list, corner(n - 1), corner(0));
}

void buildHeadphones(SegmentList& list) {
  // The band is an arc of radius 0.4 centred at y 0.1, spanning ±1.0646509 radians, with one rail
  // at each z of ±0.055.
  auto bandPoint = [](float a, float z) { return Point3f{0.4f * std::sin(a), 0.4f * std::cos(a) + 0.1f, z}; };
  for (float z : {-0.055f, 0.055f})
    for (int k = 1; k <= 16; ++k)
      appendSegment(list, bandPoint(-1.0646509f + float(k - 1) * 2.1293018f / 16.0f, z),
                    bandPoint(-1.0646509f + float(k) * 2.1293018f / 16.0f, z));
  // Nine rungs join the two rails at evenly spaced angles; together with the 32 rail segments and
  // 34 per cup, the model has 109 segments.
  for (int k = 0; k <= 8; ++k) {
    const float a = -1.0646509f + float(k) * 2.1293018f / 8.0f;
    appendSegment(list, bandPoint(a, -0.055f), bandPoint(a, 0.055f));
  }
  for (float s : {1.0f, -1.0f}) {
    const float xs = 0.33f * s;
    const float ax = 0.9945219f * s;
    // u is perpendicular to the cup's axis (0.9945219 s, 0.104528464, 0), so the rings lie square
    // to that axis. c1 and c2 sit 0.085 either way along it from (xs, -0.05, 0).
    const Point3f u{-0.104528464f * s, 0.9945219f, 0.0f};
    const Point3f v{0.0f, 0.0f, 1.0f};
    const Point3f c1{xs + 0.085f * ax, -0.0411150828f, 0.0f};
    const Point3f c2{xs - 0.085f * ax, -0.0588849187f, 0.0f};
    appendRing3D(list, c1, u, v, 0.25f, 10);
    appendRing3D(list, c2, u, v, 0.25f, 10);
    // Four struts at steps of a fifth of a turn join the two rings.
    for (float theta : {0.0f, two_pi / 5.0f, 2.0f * two_pi / 5.0f, 3.0f * two_pi / 5.0f}) {
      const Point3f rim = (u * std::cos(theta) + v * std::sin(theta)) * 0.25f;
      appendSegment(list, c1 + rim, c2 + rim);
    }
    appendRing3D(list, c1, u, v, 0.105f, 8);
    const Point3f cup_top{xs, 0.215f, 0.0f};
    // Both rails' ends at the band's last angle are joined to the top of the cup.
    appendSegment(list, {0.4f * 0.874619722f * s, 0.29392385f, -0.055f}, cup_top);
    appendSegment(list, {0.4f * 0.874619722f * s, 0.29392385f, 0.055f}, cup_top);
  }
}

HeadphonePose headphonePose(float b, float width, float height) {
  const float B = b - 190.0f;
  const float yaw = two_pi * B / 8.0f;  // one full turn every 8 beats
  // The roll rocks by 0.087 radians over 16 beats. The scale breathes ±20% on the same period and
  // takes a 36% punch on each beat that decays with e.
  const float roll = 0.0872664601f * std::sin(two_pi * B / 16.0f);
  const float e = std::exp(-5.0f * frac(B));
  const float scale =
      68.0f * 0.92f * (1.0f + 0.2f * std::sin(two_pi * B / 16.0f - pi / 2.0f)) * (1.0f + 0.36f * e) / 0.8f;
  return {std::cos(yaw), std::sin(yaw), std::cos(roll), std::sin(roll), scale, width / 2.0f, height / 2.0f};
}

ProjectedPoint projectPoint(const HeadphonePose& pose, Point3f p) {
  // The model turns about y = 0.1, the band arc's centre: yaw about y, then the fixed tilt about
  // x, then roll about z, then perspective with the eye 3 units away; nearer points, with negative
  // z2, come out larger, and screen y is flipped.
  const float y = p.y - 0.1f;
  const float x1 = p.x * pose.cos_yaw + p.z * pose.sin_yaw;
  const float z1 = p.z * pose.cos_yaw - p.x * pose.sin_yaw;
  const float y2 = y * tilt_cos - z1 * tilt_sin;
  const float z2 = z1 * tilt_cos + y * tilt_sin;
  const float x3 = x1 * pose.cos_roll - y2 * pose.sin_roll;
  const float y3 = y2 * pose.cos_roll + x1 * pose.sin_roll;
  const float q = 3.0f / (z2 + 3.0f);
  return {pose.centre_x + x3 * pose.scale * q, pose.centre_y - y3 * pose.scale * q, z2};
}

void renderVortex(Canvas& canvas, float t) {
  const float l = t - 79.7142868f;  // seconds since beat 186, where the flash into the scene starts
  // b is the beat count; p, 1 at each beat falling toward 0, drives the tunnel's jump and ring
  // flare.
  const float b = t * 2.3333333f;
  const float p = 1.0f - frac(b);
  setCanvasLook(canvas, 0.74f, 1.0f, 0.28f);
  drawTunnel(canvas, l, p);
  drawHeadphones(canvas, b);
  // The badges are shown only between beats 200 and 232.
  if (b > 200.0f && b < 232.0f) drawCornerBadges(canvas, b);
}
