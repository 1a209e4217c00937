/*
 * Simulates a camera flying through a field of particles in fixed 1/60 s steps and accumulates
 * their light in a per-pixel trail buffer, which updateFlyThrough then blends into the canvas. All
 * state lives in one file-scope FlyThroughState. updateFlyThrough resets it when the canvas size
 * changes or time goes backwards, then replays runStep for every missed step, so the picture
 * depends only on scene time. Each step turns and moves the camera, rebuilds a path of keyframes
 * ahead of it, decays the trail and projects the active particles as streaks from their last
 * screen position. Particles that fall behind or stray are respawned around the path using the
 * seeded xoshiro256 generator.
 */
#include "scenes/closing/fly_through.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/maths.h"
#include "engine/vec3.h"

namespace {

// Capacity of the particle array; runStep caps active_particles to it.
constexpr uint32_t particle_slots = 4096;
// 65 keyframes give 64 path segments of 0.15 s each ahead of the camera.
constexpr uint32_t keyframe_count = 65;

Vec3 normalised(Vec3 v) {
  const float len2 = dot(v, v);
  // A zero or NaN length falls back to the x axis rather than dividing by zero.
  if (!(len2 > 0.0f)) return {1.0f, 0.0f, 0.0f};
  const float len = std::sqrt(len2);
  return {v.x / len, v.y / len, v.z / len};
}

// Right-handed Rodrigues rotation of v about the unit axis k.
Vec3 rotate(Vec3 v, Vec3 k, float a) {
  const float c = std::cos(a), s = std::sin(a);
  // Rodrigues' formula: v cos a + (k × v) sin a + k (k · v)(1 − cos a).
  return v * c + cross(k, v) * s + k * (dot(k, v) * (1.0f - c));
}

struct Frame {
  Vec3 position, right, up, forward;
};

struct PathKeyframe {
  Vec3 position, right, up, forward;
  float distance;
};

struct FlyParticle {
  Vec3 position;
  float screen_prev[2];
  uint8_t has_prev;
};

struct FlyThroughState {
  uint64_t width, height;
  FlyParticle particles[particle_slots];
  uint64_t particle_count;
  float trail[fly_through_max_pixels];
  uint64_t trail_length;
  Xoshiro256 rng;
  int32_t w, h;
  Frame camera;
  float roll;
  PathKeyframe path[keyframe_count];
};

// Only this scene uses it, and only on the main thread.
FlyThroughState state;
// The size the state was built for, and the last 60 Hz step run, where -1 means none.
bool state_valid = false;
uint32_t valid_width = 0, valid_height = 0;
int64_t last_step = -1;

// Sum of two sine waves, used for both yaw and pitch.
float waves(const Wave (&w)[2], float t) {
  return w[0].amplitude * std::sin(w[0].frequency * t + w[0].phase) +
         w[1].amplitude * std::sin(w[1].frequency * t + w[1].phase);
}

// Yaw about up (right and forward), then pitch about the new right, then re-orthonormalise.
void turnFrame(Frame& f, float yaw_angle, float pitch_angle) {
  f.right = rotate(f.right, f.up, yaw_angle);
  f.forward = rotate(f.forward, f.up, yaw_angle);
  f.forward = rotate(f.forward, f.right, pitch_angle);
  f.forward = normalised(f.forward);
  // Removes forward's share from right and rebuilds up, so rounding drift cannot skew the frame
  // over many steps.
  f.right = normalised(f.right - f.forward * dot(f.right, f.forward));
  f.up = cross(f.forward, f.right);
}

// Integrates a copy of the camera through 64 steps of 0.15 s. It uses the same wave turns and
// speed wobble as runStep, with angles scaled by 0.15 instead of 1/60, and records each keyframe's
// cumulative distance for spawnNearPath.
void buildFlightPath(FlyThroughState& st, const FlyThroughParams& params, float t0) {
  Frame f = st.camera;
  float distance = 0.0f;
  st.path[0] = {f.position, f.right, f.up, f.forward, 0.0f};
  for (uint32_t i = 1; i < keyframe_count; ++i) {
    const float ti = t0 + 0.15f * float(i);
    turnFrame(f, waves(params.yaw_waves, ti) * 0.15f, waves(params.pitch_waves, ti) * 0.15f);
    const float speed = params.cruise_speed * (1.0f + params.speed_wobble * std::sin(0.3f * ti));
    const float step = 0.15f * (speed >= params.min_speed ? speed : params.min_speed);  // NaN: min_speed
    f.position = f.position + f.forward * step;
    distance += step;
    st.path[i] = {f.position, f.right, f.up, f.forward, distance};
  }
}

void spawnNearPath(FlyThroughState& st, const FlyThroughParams& params, FlyParticle& p, float dmin, float dmax) {
  // Picks a distance d along the path, then the first keyframe at or past it; when none reaches d,
  // the last segment is used and f clamps to 1.
  const float d = dmin + (dmax - dmin) * drawUnitFloat(st.rng);
  uint32_t j = keyframe_count - 1;
  for (uint32_t k = 1; k < keyframe_count; ++k) {
    if (st.path[k].distance >= d) {
      j = k;
      break;
    }
  }
  const PathKeyframe& a = st.path[j - 1];
  const PathKeyframe& b = st.path[j];
  // Guards against a zero-length segment.
  const float span = b.distance == a.distance ? 1.0f : b.distance - a.distance;
  const float f = std::clamp((d - a.distance) / span, 0.0f, 1.0f);
  const float angle = drawUnitFloat(st.rng) * two_pi;
  const bool far = drawUnitFloat(st.rng) < 0.15f;
  // The square root spreads points evenly over the disc's area; 15% are pushed out to 1.7 times
  // the radius.
  const float r = params.disc_radius * std::sqrt(drawUnitFloat(st.rng)) * (far ? 1.7f : 1.0f);
  p.position = a.position + (b.position - a.position) * f + b.right * (r * std::cos(angle)) +
               b.up * (r * std::sin(angle));
  // Clearing has_prev stops a streak being drawn from the particle's old screen position.
  p.has_prev = 0;
}

void resetState(uint32_t width, uint32_t height) {
  FlyThroughState& st = state;
  const FlyThroughParams& params = fly_through_params;
  st.width = width;
  st.height = height;
  st.w = int32_t(width);
  st.h = int32_t(height);
  st.camera = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  st.roll = 0.0f;
  // The rng and the path are set before the particles, because spawnNearPath reads both.
  st.rng = seedXoshiro256(params.seed);
  st.trail_length = uint64_t(width) * height;
  std::fill_n(st.trail, fly_through_max_pixels, 0.0f);
  buildFlightPath(st, params, 0.0f);
  st.particle_count = particle_slots;
  for (FlyParticle& p : st.particles) {
    p = FlyParticle{};
    spawnNearPath(st, params, p, 10.0f, 900.0f);
  }
}

inline void putCell(int64_t x, int64_t y, float w) {
  // Cells off the grid and weights of 0.0004 or less are skipped.
  if (!(w > 0.0004f) || x < 0 || y < 0 || x >= state.w || y >= state.h) return;
  putTrailLight(state.trail[uint64_t(y) * state.width + uint64_t(x)], w);
}

// A floored cell coordinate as an integer; far off the grid (or NaN) gives off_grid, which callers
// skip: nothing within three cells of it can land on the grid.
constexpr int64_t off_grid = -1000;
// Callers pass floored values, so truncation here matches floor within the accepted range.
inline int64_t cellOf(float v) { return v > -8.0f && v < 1e6f ? int64_t(v) : off_grid; }

// One streak from the previous screen position to s, a step along the major axis at a time.
void drawStreak(float px, float py, float sx, float sy, float main, float side) {
  // Walks the major axis one cell per step and splits each step's weight between the two
  // minor-axis cells by the fractional part; side adds the outer pair for particles wider than a
  // pixel.
  const float dx = sx - px, dy = sy - py;
  const bool steep = std::fabs(dy) > std::fabs(dx);
  float a_major = steep ? py : px, a_minor = steep ? px : py;
  float b_major = steep ? sy : sx, b_minor = steep ? sx : sy;
  if (b_major < a_major) {
    std::swap(a_major, b_major);
    std::swap(a_minor, b_minor);
  }
  const float diff = b_major - a_major;
  // A near-zero major length uses a flat slope, so the walk covers at most one step.
  const float slope = diff < 1e-4f ? 0.0f : (b_minor - a_minor) / diff;
  // Steps outside the grid put nothing, so the walk is cut to it.
  const float limit = float(steep ? state.h : state.w);
  const float k0 = std::max(std::round(a_major), 0.0f);
  const float k1 = std::min(std::round(b_major), limit - 1.0f);
  for (float k = k0; k <= k1; k += 1.0f) {
    const float m = a_minor + (k - a_major) * slope;
    const float f = std::floor(m);
    const float e = m - f;
    const int64_t kk = int64_t(k), mf = cellOf(f);
    if (mf == off_grid) continue;
    auto put = [&](int64_t minor, float w) {
      if (steep)
        putCell(minor, kk, w);
      else
        putCell(kk, minor, w);
    };
    put(mf, main * (1.0f - e));
    put(mf + 1, main * e);
    if (side > 0.0005f) {
      put(mf - 1, side * (1.0f - e));
      put(mf + 2, side * e);
    }
  }
}

// Bilinear splat with pixel centres at +0.5. Example: sx = 10.75 gives cell 10 a share of 0.75 and
// cell 11 a share of 0.25.
void splatDot(float sx, float sy, float I) {
  if (!(I > 0.0006f)) return;
  const float x = sx - 0.5f, y = sy - 0.5f;
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const float fx = x - fx0, fy = y - fy0;
  const int64_t x0 = cellOf(fx0), y0 = cellOf(fy0);
  if (x0 == off_grid || y0 == off_grid) return;
  putCell(x0, y0, (1.0f - fx) * (1.0f - fy) * I);
  putCell(x0 + 1, y0, fx * (1.0f - fy) * I);
  putCell(x0, y0 + 1, (1.0f - fx) * fy * I);
  putCell(x0 + 1, y0 + 1, fx * fy * I);
}

void updateParticle(const FlyThroughParams& params, FlyParticle& p) {
  const Frame& c = state.camera;
  const float W = float(state.w), H = float(state.h);
  const Vec3 rel = p.position - c.position;
  const float depth = dot(c.forward, rel);
  // Too close or too far: the particle respawns ahead without drawing this step.
  if (depth < 2.0f || depth > 1.4f * params.spawn_distance) {
    spawnNearPath(state, params, p, 0.6f * params.spawn_distance, params.spawn_distance);
    return;
  }
  const float u = dot(c.right, rel), v = dot(c.up, rel);
  const float disc = 2.5f * params.disc_radius;
  // Close particles outside 2.5 disc radii are respawned further along instead of being drawn.
  if (depth < 0.25f * params.spawn_distance && u * u + v * v > disc * disc) {
    spawnNearPath(state, params, p, 0.35f * params.spawn_distance, params.spawn_distance);
    return;
  }
  // fade runs from 1 at the camera to 0 at spawn_distance and drives both brightness and size.
  const float fade = std::clamp(1.0f - depth / params.spawn_distance, 0.0f, 1.0f);
  float b = (params.brightness_gain * std::pow(fade, params.fade_power) + params.base_brightness) *
            params.brightness_scale;
  const float size = params.size_far + (params.size_near - params.size_far) * fade;
  const float cr = std::cos(state.roll), sr = std::sin(state.roll);
  // The camera roll rotates the view-plane coordinates before projection.
  const float xb = u * cr - v * sr, yb = u * sr + v * cr;
  // Focal length from the vertical field of view; the perspective divide by depth follows.
  const float focal = (H / 2.0f) / std::tan(params.fov / 2.0f);
  const float sx = W / 2.0f + xb * focal / depth;
  const float sy = H / 2.0f - yb * focal / depth;
  const float margin = 0.085f * H;
  // Drawing happens only within 8.5% of the height around the canvas, but screen_prev is updated
  // either way.
  const bool visible = -margin < sx && sx < W + margin && -margin < sy && sy < H + margin;
  if (visible) {
    bool dot_too = true;
    if (p.has_prev) {
      const float dx = sx - p.screen_prev[0], dy = sy - p.screen_prev[1];
      const float dist = std::sqrt(dx * dx + dy * dy);
      // A streak shorter than one pixel is weighted by its length.
      const float len = std::min(dist, 1.0f);
      const float sc = std::clamp(size, 0.0f, 3.0f);
      const float main = std::min(sc, 1.0f) * b * len;
      // Sizes above 1 add side cells, reaching full weight at size 3.
      const float side = std::clamp((sc - 1.0f) / 2.0f, 0.0f, 1.0f) * b * len;
      drawStreak(p.screen_prev[0], p.screen_prev[1], sx, sy, main, side);
      // A dot is added only for movement under one pixel when slow_dot is positive, dimmed by the
      // distance moved.
      dot_too = params.slow_dot > 0.0f && dist < 1.0f;
      if (dot_too) b = b * params.slow_dot * (1.0f - dist);
    }
    if (dot_too) splatDot(sx, sy, std::min(size * size, 1.0f) * b);
  }
  p.screen_prev[0] = sx;
  p.screen_prev[1] = sy;
  p.has_prev = 1;
}

void runStep(float t) {
  // Works on a copy, so the per-step cruise speed never changes fly_through_params.
  FlyThroughParams work = fly_through_params;
  work.cruise_speed = flyThroughSpeed(t / 0.42857143f);
  const float V = work.cruise_speed;
  Frame& c = state.camera;
  const float yaw = waves(work.yaw_waves, t);
  turnFrame(c, yaw / 60.0f, waves(work.pitch_waves, t) / 60.0f);
  const float wobble = 1.0f + work.speed_wobble * std::sin(0.3f * t);
  // Moves V × wobble units per second, split into 1/60 s steps.
  c.position = {c.position.x + c.forward.x * V * wobble / 60.0f, c.position.y + c.forward.y * V * wobble / 60.0f,
                c.position.z + c.forward.z * V * wobble / 60.0f};
  const float target = std::clamp(yaw * work.roll_gain, -work.roll_limit, work.roll_limit);
  // Roll eases toward a clamped target that follows yaw; the rate is capped at a full step.
  state.roll += std::min(work.roll_rate / 60.0f, 1.0f) * (target - state.roll);
  buildFlightPath(state, work, t);
  // Each step keeps 1 − trail_decay of every trail cell, with the decay clamped to [0, 1].
  const float keep = 1.0f - std::clamp(work.trail_decay, 0.0f, 1.0f);
  for (uint64_t i = 0; i < state.trail_length; ++i) state.trail[i] *= keep;
  const uint64_t active = std::min<uint64_t>(work.active_particles, particle_slots);
  // Only the first active particles move or draw; the rest stay idle.
  for (uint64_t i = 0; i < active; ++i) updateParticle(work, state.particles[i]);
}

}  // namespace

Xoshiro256 seedXoshiro256(uint64_t seed) {
  Xoshiro256 rng;
  for (uint64_t& word : rng.s) {
    // Each of the four words is the next SplitMix64 output from seed.
    seed += 0x9E3779B97F4A7C15ull;
    uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    word = z ^ (z >> 31);
  }
  return rng;
}

uint64_t nextXoshiro256(Xoshiro256& rng) {
  uint64_t* s = rng.s;
  // One xoshiro256++ step: the output is taken from the old state, then the state is scrambled.
  const uint64_t result = std::rotl(s[0] + s[3], 23) + s[0];
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = std::rotl(s[3], 45);
  return result;
}

// Leading zero bits pick the binade: with z zeros the exponent 126 − z gives [2^-(z+1), 2^-z), and
// the low 23 bits fill the mantissa. Example: a top bit set gives z = 0 and a result in [0.5, 1).
// The zero count can carry into further draws; OR-ing 0x7FF caps z at 125, so the exponent never
// reaches 0.
float drawUnitFloat(Xoshiro256& rng) {
  const uint64_t x = nextXoshiro256(rng);
  uint32_t z = uint32_t(std::countl_zero(x));
  if (z >= 41) {
    z = 41 + uint32_t(std::countl_zero(nextXoshiro256(rng)));
    if (z == 105) z = 105 + uint32_t(std::countl_zero(uint32_t(nextXoshiro256(rng)) | 0x7FFu));
  }
  return std::bit_cast<float>(((126u - z) << 23) | uint32_t(x & 0x7FFFFFu));
}

// Speed at point q: 150 before 1.5, then the first window containing q, otherwise 250 until 44,
// then a smoothstep down to 150 over 2 units.
float flyThroughSpeed(float q) {
  if (q < 1.5f) return 150.0f;
  for (const SpeedWindow& w : speed_windows) {
    if (!(q >= w.start && q < w.end)) continue;
    const float len = w.end - w.start;
    if (len <= 0.05f) return 250.0f;
    const float p = std::clamp((q - w.start) / len, 0.0f, 1.0f);
    // Inside a window, speed rises quadratically from base to 1500 over the first fraction a, then
    // a parabola brings it down to 250 at the end. Example: a window 2 long gives a = 0.7.
    const float a = 1.0f - std::min(0.6f / len, 0.9f);
    if (p < a) {
      const float k = p / a;
      return w.base + (1500.0f - w.base) * (k * k);
    }
    const float r = (p - a) / (1.0f - a);
    return 1500.0f - 1250.0f * (2.0f - r) * r;
  }
  if (q < 44.0f) return 250.0f;
  return 250.0f - 100.0f * smoothstep((q - 44.0f) / 2.0f);
}

void putTrailLight(float& cell, float w) {
  if (!(w > 0.0004f)) return;
  // Moves the cell toward 1 by the share w, so a value in [0, 1] stays there. Example: 0.5 with w
  // = 0.5 becomes 0.75.
  cell = cell + (1.0f - cell) * std::min(w, 1.0f);
}

FlyThroughView flyThroughView() {
  return {state_valid, valid_width, valid_height, last_step, state.trail};
}

void updateFlyThrough(Canvas& canvas, float scene_seconds, float day) {
  // Canvases too large for the fixed trail buffer, or empty ones, draw nothing.
  if (canvas.pixel_count > fly_through_max_pixels || canvas.width == 0 || canvas.height == 0) return;
  if (!state_valid || valid_width != canvas.width || valid_height != canvas.height) {
    resetState(canvas.width, canvas.height);
    state_valid = true;
    valid_width = canvas.width;
    valid_height = canvas.height;
    last_step = -1;
  }
  // NaN and negative times are the start; an hour bounds the replay.
  const float clock = scene_seconds > 0.0f ? std::min(scene_seconds, 3600.0f) : 0.0f;
  // n is the step index for this time; going back in time resets, then replays up to 216000 steps.
  const int64_t n = int64_t(std::floor(clock * 60.0f));
  if (n < last_step) {
    resetState(valid_width, valid_height);
    last_step = -1;
  }
  while (last_step < n) {
    ++last_step;
    runStep(float(last_step) / 60.0f);
  }

  const FlyThroughParams& params = fly_through_params;
  const uint64_t count = std::min<uint64_t>(state.trail_length, canvas.pixel_count);
  for (uint64_t i = 0; i < count; ++i) {
    if (state.trail[i] == 0.0f) continue;  // pow(0, gamma) draws nothing anyway
    const float v = std::pow(state.trail[i], params.trail_gamma);
    if (!(v > 0.004f)) continue;
    const float vd = v * day;
    Color& c = canvas.color[i];
    // Colour is raised to at least v × day per channel, not added to.
    c.r = c.r >= vd ? c.r : vd;
    c.g = c.g >= vd ? c.g : vd;
    c.b = c.b >= vd ? c.b : vd;
    if (v > 0.02f) {
      const float g = v * params.trail_glow * day;
      canvas.glow[i] = {canvas.glow[i].r + g, canvas.glow[i].g + g, canvas.glow[i].b + g};
    }
  }
}
