#pragma once
// The nine greeting groups of earth + balloons' day and their chrome gradients.
#include <cstdint>
#include <span>
#include <string_view>

#include "assets/caption_tables.h"

struct GreetingGroup {
  std::span<const std::string_view> names;  // one per row
  Gradient gradient;                        // 14 stops
  float start_beat;                         // scene beats
  float duration;                           // beats
};

extern const GradientStop gradient_mint[14];
extern const GradientStop gradient_ice[14];
extern const GradientStop gradient_rose_ice[14];
extern const GradientStop gradient_lime[14];
extern const GradientStop gradient_rose[14];
extern const GradientStop gradient_dawn[14];

constexpr uint32_t greeting_group_count = 9;
extern const GreetingGroup greeting_groups[greeting_group_count];
