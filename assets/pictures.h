#pragma once
// The built-in PNG pictures (assets/pictures.S): two 100 x 27 logos and the 38 x 10 plate.
#include <cstdint>

extern "C" {
extern const uint8_t picture_logo0_png[];
extern const uint64_t picture_logo0_png_size;
extern const uint8_t picture_logo1_png[];
extern const uint64_t picture_logo1_png_size;
extern const uint8_t picture_plate_png[];
extern const uint64_t picture_plate_png_size;
}
