#pragma once
// The 0 and 1 pictures of the binary tunnel and the tube's cells: 5 x 7, one byte a row, top row
// first, column 0 in bit 4.
#include <cstdint>

constexpr uint8_t data_digits[2][7] = {
    {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e},
    {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e},
};
