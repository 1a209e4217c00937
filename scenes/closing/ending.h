#pragma once
// The ending's own records: the credit names and the four logo plates.
#include <cstdint>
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

// From global beat 676: the heart's swell and white on the closing hits at 688, 689 and 690.
struct HeartFlash {
  float pulse = 0.0f;
  float white = 0.0f;
};
HeartFlash endingHeartFlash(float gb);

// Which credit name shows cb beats after the first one is due; -1 for none.
int32_t creditIndex(float cb);

// Strength of the flight at ending beat e; 0 when it is not drawn.
float endingLandscapeFade(float e);

// Text scale the credit names share on a canvas this wide.
int32_t creditScale(uint32_t width);
