#pragma once
#include <cstdint>

// Floating-point colour of the Canvas planes; 1.0 is full intensity, values may exceed it.
struct Color {
  float r = 0, g = 0, b = 0;
};

// A Surface pixel's colour.
struct Rgb8 {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};
