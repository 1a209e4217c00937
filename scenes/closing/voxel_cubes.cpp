/*
 * Draws a voxel logo as shaded cubes through two shared buffers: drawVoxelCubes fills cube_slots
 * with each kept voxel's view position, orientation and screen speed, sorts the slots far to near,
 * and rasterises each cube's front faces into cube_layer with fillQuad, nearer faces overwriting
 * farther ones. Only pixels marked covered are then copied onto the Canvas. Each call resets the
 * slot count and the canvas area's coverage, so both buffers hold only the current frame.
 */
#include "scenes/closing/voxel_cubes.h"

#include <algorithm>
#include <cmath>

#include "engine/hash.h"
#include "engine/maths.h"
#include "engine/vec3.h"

CubeLayer cube_layer;
CubeSlots cube_slots;

const Color cube_palette[11] = {
    {0.34f, 0.36f, 0.4f},  {0.58f, 0.61f, 0.66f}, {0.55f, 0.08f, 0.45f}, {0.98f, 0.16f, 0.8f},
    {0.36f, 0.12f, 0.62f}, {0.62f, 0.28f, 1.0f},  {0.1f, 0.22f, 0.66f},  {0.24f, 0.48f, 1.0f},
    {0.06f, 0.45f, 0.55f}, {0.2f, 0.85f, 1.0f},   {0.45f, 0.47f, 0.52f},
};

const Color cube_palette_pink[6] = {
    {0.9f, 0.12f, 0.48f}, {1.0f, 0.24f, 0.62f}, {1.0f, 0.5f, 0.8f},
    {0.98f, 0.16f, 0.86f}, {0.78f, 0.34f, 1.0f}, {1.0f, 0.42f, 0.66f},
};

namespace {


Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return r;
}
Vec3 mul(const Mat3& a, Vec3 v) {
  return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z, a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
          a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}
Vec3 column(const Mat3& a, int j) { return {a.m[0][j], a.m[1][j], a.m[2][j]}; }

// Right-handed rotation about a unit axis.
Mat3 rotation(Vec3 n, float angle) {
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  return {{{t * n.x * n.x + c, t * n.x * n.y - s * n.z, t * n.x * n.z + s * n.y},
           {t * n.x * n.y + s * n.z, t * n.y * n.y + c, t * n.y * n.z - s * n.x},
           {t * n.x * n.z - s * n.y, t * n.y * n.z + s * n.x, t * n.z * n.z + c}}};
}

float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Float to a pixel bound, held to a range where the conversion is defined.
int64_t pixelBound(float v) {
  if (!(v > -1e6f)) return -1000000;
  if (v > 1e6f) return 1000000;
  return int64_t(v);
}

Color paletteAt(const Color* palette, uint32_t size, float hue) {
  const float pos = hue * float(size);
  // The index is capped at size - 1 and the blend wraps to entry 0; size 11 and hue 0.5 give pos
  // 5.5, halfway between entries 5 and 6.
  const uint32_t i = std::min(uint32_t(int32_t(pos)), size - 1);
  const float f = pos - float(i);
  const Color a = palette[i], b = palette[(i + 1) % size];
  return a + (b - a) * f;
}

struct Projection {
  float D, P, cx, cy;
  // Depth from an eye at distance D in front of q.z = 0, kept at least D / 4 so points near or
  // behind the eye do not blow up the scale.
  float zc(Vec3 q) const { return std::max(D + q.z, 0.25f * D); }
  void at(Vec3 q, float& x, float& y) const {
    const float z = zc(q);
    // At q.z = 0 the scale is P; screen y grows downward, hence the minus.
    x = cx + q.x * P * D / z;
    y = cy - q.y * P * D / z;
  }
};

constexpr Vec3 light{-0.327881932f, 0.758226991f, -0.563547075f};

}  // namespace

Mat3 logoTurn(float beat) {
  // Applied to a vector, ry turns it first, a full turn every 6 beats, then rx tilts on a 16-beat
  // cycle and rz rolls on a 24-beat cycle.
  const float a1 = (beat / 6.0f + 0.5f) * two_pi;
  const float a2 = 0.13962634f + 0.4537856f * std::sin(two_pi * beat / 16.0f);
  const float a3 = 0.17453292f * std::sin(two_pi * beat / 24.0f);
  const float c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2), s2 = std::sin(a2), c3 = std::cos(a3),
              s3 = std::sin(a3);
  const Mat3 rz{{{c3, -s3, 0}, {s3, c3, 0}, {0, 0, 1}}};
  const Mat3 rx{{{1, 0, 0}, {0, c2, -s2}, {0, s2, c2}}};
  const Mat3 ry{{{c1, 0, s1}, {0, 1, 0}, {-s1, 0, c1}}};
  return mul(mul(rz, rx), ry);
}

float cubeScatter(float B, float k) {
  float kick = 0.0f;
  if (B >= 12.0f) {
    kick = 0.35f - 0.35f * smoothstep((B - 12.0f) / 0.1f);
  } else if (B >= 11.0f) {
    kick = 0.25f + 0.1f * smoothstep((B - 11.0f) / 0.1f);
  } else if (B >= 10.0f) {
    kick = smoothstep((B - 10.0f) / 0.1f) * 0.25f;
  }
  // Largest of k, a kick of 0.25 at beat 10 that rises to 0.35 at beat 11 and drops away from beat
  // 12, and an opening scatter that settles over the first four beats.
  return std::max(std::max(k, kick), 1.0f - smoothstep(B / 4.0f));
}

void fillQuad(size_t width, size_t height, const float corners[8], Color colour, float shade) {
  float lo = corners[1], hi = corners[1];
  for (int i = 1; i < 4; ++i) {
    lo = std::min(lo, corners[2 * i + 1]);
    hi = std::max(hi, corners[2 * i + 1]);
  }
  // Pixel centres sit at +0.5, so the first row is the first whose centre is at or past lo.
  const int64_t y0 = std::max<int64_t>(pixelBound(std::ceil(lo - 0.5f)), 0);
  const int64_t y1 = std::min<int64_t>(pixelBound(std::ceil(hi - 0.5f)), int64_t(height));
  for (int64_t y = y0; y < y1; ++y) {
    const float py = float(y) + 0.5f;
    float xl = 0, xr = 0;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
      const float xa = corners[2 * i], ya = corners[2 * i + 1];
      const float xb = corners[(2 * i + 2) % 8], yb = corners[(2 * i + 3) % 8];
      // An edge counts only when it straddles the row centre; the half-open test stops a shared
      // vertex from counting twice.
      if ((ya <= py) == (yb <= py)) continue;
      const float x = xa + (xb - xa) * (py - ya) / (yb - ya);
      xl = any ? std::min(xl, x) : x;
      xr = any ? std::max(xr, x) : x;
      any = true;
    }
    // The span runs from the leftmost to the rightmost crossing, which fills the quad exactly when
    // it is convex.
    if (!any || !(xl < xr)) continue;
    const int64_t x0 = std::max<int64_t>(pixelBound(std::ceil(xl - 0.5f)), 0);
    const int64_t x1 = std::min<int64_t>(pixelBound(std::ceil(xr - 0.5f)), int64_t(width));
    for (int64_t x = x0; x < x1; ++x) {
      const size_t i = size_t(y) * width + size_t(x);
      cube_layer.color[i] = colour;
      cube_layer.shade[i] = shade;
      cube_layer.coverage[i] = 1;
    }
  }
}

bool drawVoxelCubes(Canvas& canvas, const VoxelLogo& logo, float B, float k) {
  cube_slots.count = 0;
  const uint32_t width = canvas.width, height = canvas.height;
  // A canvas larger than cube_layer or an empty logo draws nothing and returns false, with the
  // slot count already reset.
  if (logo.count == 0 || width > cube_layer_width || height > cube_layer_height) return false;
  if (!(logo.plate_width > 0.0f) || !(logo.plate_height > 0.0f)) return false;
  const float w = logo.plate_width, h = logo.plate_height;

  const float S = cubeScatter(B, k);
  // Beat flash: 1 on each whole beat, decaying within it.
  const float f = std::exp(-5.0f * (B - std::floor(B)));
  const float R = 26.0f * (1.0f + 1.5f * k);
  std::fill_n(cube_layer.coverage, size_t(width) * height, uint8_t(0));
  canvas.glow_decay = 0.84f;
  // The turn 0.12 beat earlier gives each voxel's screen motion for the speed glow.
  const Mat3 M = logoTurn(B), M_before = logoTurn(B - 0.12f);
  Projection pr;
  pr.D = 0.9f * w;
  // Zoom breathes between 0.25 and 1.14 over 16 beats and swells by up to 15% on each beat flash.
  pr.P = 28.56f / h * (1.0f + 0.15f * f) * (0.25f + 0.89f * (0.5f - 0.5f * std::cos(two_pi * B / 16.0f)));
  pr.cx = float(width) * 0.5f;
  pr.cy = float(height) * 0.5f - 8.0f;
  const float D = pr.D, P = pr.P;

  // Place every voxel.
  const uint64_t voxels = std::min<uint64_t>(logo.count, voxel_room);
  for (uint64_t i = 0; i < voxels; ++i) {
    const uint32_t sigma = logo.seed[i];
    Vec3 p{logo.dx[i], logo.dy[i], logo.dz[i]};
    float g = 0.0f;
    if (S > 0.0f) {
      // A voxel starts scattering once 1.3 S passes its own hashed threshold, and its reach then
      // grows with g squared.
      g = clampUnit(1.3f * S - 0.3f * unitHash24(sigma ^ 0xFA8CFC2Du));
      const float reach = (0.55f + 0.9f * unitHash24(sigma ^ 0x98C475E6u)) * R * (g * g);
      p = p + Vec3{logo.scatter_x[i], logo.scatter_y[i], logo.scatter_z[i]} * reach;
    }
    Mat3 O = M;
    if (S > 0.0f && g > 0.0001f) {
      Vec3 axis{unitHash24(sigma ^ 0x28B7BD67u) - 0.5f, unitHash24(sigma ^ 0xC6EF3720u) - 0.5f,
              unitHash24(sigma ^ 0x6526B0D9u) - 0.5f};
      const float len = std::sqrt(dot(axis, axis));
      if (len > 0.0001f) {
        axis = Vec3{axis.x / len, axis.y / len, axis.z / len};
        // Tumbles about a hashed axis by an angle proportional to g; an axis too short to
        // normalise keeps the plain turn.
        const float angle = g * 13.823009f * (unitHash24(sigma ^ 0x035E2A92u) + 0.5f);
        O = mul(M, rotation(axis, angle));
      }
    }
    const Vec3 v = mul(M, p);
    if (D + v.z < 0.3f * D) continue;
    const Vec3 v_before = mul(M_before, p);
    const float sa = P * D / pr.zc(v), sb = P * D / pr.zc(v_before);
    const float mx = sa * v.x - sb * v_before.x, my = sa * v.y - sb * v_before.y;
    // Screen displacement over 0.12 beat, normalised and capped at 1.5.
    const float speed = std::min(std::sqrt(mx * mx + my * my) / 0.12f / 26.0f, 1.5f);
    const uint32_t slot = cube_slots.count++;
    cube_slots.speed[slot] = speed;
    cube_slots.view[slot][0] = v.x;
    cube_slots.view[slot][1] = v.y;
    cube_slots.view[slot][2] = v.z;
    cube_slots.axes[slot] = O;
    // Slots store the voxel index as uint16, so voxel_room must fit in 16 bits.
    cube_slots.voxel[slot] = uint16_t(i);
    cube_slots.order[slot] = uint16_t(slot);
  }

  // Farthest first; equal depths keep the VoxelLogo order.
  std::sort(cube_slots.order, cube_slots.order + cube_slots.count, [](uint16_t a, uint16_t b) {
    const float za = cube_slots.view[a][2], zb = cube_slots.view[b][2];
    // Larger view z is farther from the eye, so it is drawn first.
    return za != zb ? za > zb : a < b;
  });

  // Runs from 0 to 1 over the first 45% of each four-beat cycle; the sweep is off for the rest.
  const float u_sweep = (B / 4.0f - std::floor(B / 4.0f)) / 0.45f;
  const uint32_t beat_key = uint32_t(int32_t(std::max(std::floor(B), 0.0f))) * 0x9E3779B9u;
  for (uint32_t o = 0; o < cube_slots.count; ++o) {
    const uint32_t slot = cube_slots.order[o];
    const uint32_t i = cube_slots.voxel[slot];
    const float n = float(logo.column[i]);
    const float b = logo.brightness[i];
    const Vec3 v{cube_slots.view[slot][0], cube_slots.view[slot][1], cube_slots.view[slot][2]};
    const Mat3& O = cube_slots.axes[slot];

    // Colour bands across the plate's columns, flowing with time.
    const int32_t mi = int32_t(std::floor(n / 3.0f + 2.4f * B + 58.18182f));
    const int32_t m = ((mi % 64) + 64) % 64;
    const float hue = std::min(std::max(float(m) / 64.0f, 0.0f), 0.9999f);
    Color colour = paletteAt(cube_palette, 11, hue);
    if (k > 0.0001f) colour = colour + (paletteAt(cube_palette_pink, 6, hue) - colour) * k;

    // Pixels whose hash for this beat falls under 0.1 flash with the beat; beat_key changes each
    // beat and stays at beat 0 before it.
    const float twinkle = unitHash24(logo.pixel_hash[i] ^ beat_key) < 0.1f ? f : 0.0f;
    float sweep = 0.0f;
    if (u_sweep < 1.0f) {
      // A Gaussian band whose centre moves from column -1.5 to w + 1.5 during the sweep.
      const float q = (n - ((w + 3.0f) * u_sweep - 1.5f)) / 1.8f;
      sweep = std::exp(-(q * q));
    }
    const float Hc = clampUnit(twinkle + sweep);
    const float dc = 0.72f + 0.28f * clampUnit(0.5f - v.z / (0.66f * w));
    const float glow = (0.4675f * Hc + 0.5714285f * (0.16f + 0.92f * S) + 0.25f * cube_slots.speed[slot]) *
                       (1.0f + 0.375f * f) * (0.35f + 0.65f * b);

    for (int j = 0; j < 3; ++j) {
      const Vec3 axis = column(O, j);
      const Vec3 e1 = column(O, (j + 1) % 3) * 0.44f, e2 = column(O, (j + 2) % 3) * 0.44f;
      for (int sign = 0; sign < 2; ++sign) {
        const Vec3 a = sign == 0 ? axis : axis * -1.0f;
        const Vec3 c = v + a * 0.44f;
        // Back-face test: the face is kept only when its outward normal points toward the eye at
        // (0, 0, -D).
        if (!(dot(a, c + Vec3{0.0f, 0.0f, D}) < 0.0f)) continue;
        const float d = std::max(dot(a, light), 0.0f);
        Color fc = colour * (0.34f + 0.66f * d) * dc * b;
        if (Hc > 0.0f) fc = fc + (Color{1.0f, 1.0f, 1.0f} - fc) * (0.88f * Hc * (0.5f + 0.5f * b));
        const Vec3 q[4] = {c + e1 + e2, c - e1 + e2, c - e1 - e2, c + e1 - e2};
        float corners[8];
        for (int t = 0; t < 4; ++t) pr.at(q[t], corners[2 * t], corners[2 * t + 1]);
        fillQuad(width, height, corners, fc, glow);
      }
    }
  }

  // Lay the layer over the Canvas.
  const size_t pixels = size_t(width) * height;
  for (size_t i = 0; i < pixels; ++i) {
    if (cube_layer.coverage[i] != 1) continue;
    const Color c = cube_layer.color[i];
    canvas.color[i] = c;
    // Covered pixels replace the colour and keep a quarter of the old glow plus the cube colour
    // times its glow shade.
    canvas.glow[i] = canvas.glow[i] * 0.25f + c * cube_layer.shade[i];
  }
  return true;
}
