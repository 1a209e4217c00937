#pragma once
// Tunables of earth + balloons' daytime flight through the particle cloud.
#include <cstdint>

struct Wave {
  float amplitude;
  float frequency;  // radians per second
  float phase;
};

struct FlyThroughParams {
  uint64_t active_particles;  // stepped and drawn, of the 4096 placed
  uint64_t seed;
  float base_brightness;      // brightness of the farthest particle
  float speed_wobble;         // relative speed variation, sin(0.3 t)
  float fov;                  // vertical field of view, radians
  Wave yaw_waves[2];          // turn rate, radians per second
  Wave pitch_waves[2];
  float roll_gain;            // bank angle per unit of yaw rate
  float roll_limit;
  float roll_rate;            // easing rate of the bank angle, per second
  float trail_decay;          // share of the trail grid lost per step
  float cruise_speed;         // replaced by the scheduled speed in each step's working copy
  float spawn_distance;       // farthest spawn along the path, and the fade distance
  float brightness_gain;
  float fade_power;
  float size_far, size_near;  // streak size at the fade distance and at depth 0
  float brightness_scale;
  float slow_dot;             // brightness factor of the dot of a particle that barely moved
  float min_speed;
  float trail_gamma;
  float trail_glow;           // share of the drawn trail added to the glow plane
  float disc_radius;          // spawn disc around the path
};

extern const FlyThroughParams fly_through_params;

// A burst of speed over [start, end) scene beats, rising from base to 1500 and falling to 250.
struct SpeedWindow {
  float start, end;
  float base;
};

constexpr uint32_t speed_window_count = 9;
extern const SpeedWindow speed_windows[speed_window_count];
