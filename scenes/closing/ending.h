#pragma once
// The ending's own records: the credit names and the four logo plates.
#include <string_view>

#include "engine/color.h"
#include "scenes/common/logo_plate.h"

struct CreditName {
  std::string_view name;
  Color color;
  Color glow;
};

extern const CreditName credit_names[3];
extern const LogoPlate ending_plates[4];

// Demo time of the ending's first beat (646).
constexpr float ending_start = 276.857147f;

// Text scale the credit names share on a canvas this wide.
int32_t creditScale(uint32_t width);
