#pragma once
// Numbers from the command line: decimal integers, decimal or hexadecimal floats, with
// underscores allowed between digits as separators ("18_000", "0x1.8p3").
#include <cstdint>
#include <string_view>

#include "engine/error.h"

// Decimal digits with an optional leading '+'; InvalidCharacter or Overflow on failure.
Result<uint32_t> parseU32(std::string_view text);
// As parseU32, with an optional leading '-' too.
Result<int32_t> parseI32(std::string_view text);
// An optional sign, then decimal ("1.5", ".5", "2e3"), hexadecimal ("0x1.8p1"), "inf", "infinity"
// or "nan" (case-insensitive). Values beyond the float range become infinities; the caller decides
// which values it accepts. InvalidCharacter on malformed text.
Result<float> parseF32(std::string_view text);
