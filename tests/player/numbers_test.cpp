/*
 * Checks the three text-to-number parsers, each of which returns a Result holding either a value
 * or an Error. The tables pin down the accepted grammar: an optional sign, single underscores only
 * between digits, and no surrounding spaces. Overflow is kept apart from InvalidCharacter, which
 * every other refusal reports.
 */
#include "player/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Numbers, UnsignedDecimal) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  // Leading zeros are accepted, and an underscore may separate any two digits, as in 1_0_0 = 100.
  const Case good[] = {{"0", 0},          {"10", 10},         {"+7", 7},
                       {"18_000", 18000}, {"1_0_0", 100},     {"4294967295", 4294967295u},
                       {"007", 7},        {"4_294_967_295", 4294967295u}};
  for (const Case& c : good) {
    Result<uint32_t> r = parseU32(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r.value(), c.value) << c.text;
  }
  struct Bad {
    const char* text;
    Error error;
  };
  // 4294967296 is 2^32, one past the largest uint32_t; the 23-digit string also reports Overflow,
  // so a far larger value never wraps back into range.
  const Bad bad[] = {{"", Error::InvalidCharacter},         {"abc", Error::InvalidCharacter},
                     {"_1", Error::InvalidCharacter},       {"1_", Error::InvalidCharacter},
                     {"1__0", Error::InvalidCharacter},     {"-1", Error::InvalidCharacter},
                     {" 1", Error::InvalidCharacter},       {"1 ", Error::InvalidCharacter},
                     {"0x10", Error::InvalidCharacter},     {"1.0", Error::InvalidCharacter},
                     {"+", Error::InvalidCharacter},        {"4294967296", Error::Overflow},
                     {"99999999999999999999999", Error::Overflow}};
  for (const Bad& c : bad) {
    Result<uint32_t> r = parseU32(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// Both ends of the int32_t range parse exactly; one past either end is Overflow, and a second sign
// or a sign alone is InvalidCharacter.
TEST(Numbers, SignedDecimal) {
  EXPECT_EQ(parseI32("-2147483648").value(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(parseI32("2_147_483_647").value(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(parseI32("-0").value(), 0);
  EXPECT_EQ(parseI32("2147483648").error(), Error::Overflow);
  EXPECT_EQ(parseI32("-2147483649").error(), Error::Overflow);
  EXPECT_EQ(parseI32("--1").error(), Error::InvalidCharacter);
  EXPECT_EQ(parseI32("-").error(), Error::InvalidCharacter);
}

TEST(Numbers, Floats) {
  struct Case {
    const char* text;
    float value;
  };
  // Hex floats take a binary exponent: 0x1.8p1 is 1.5 x 2 = 3, and 0x1_0p1_0 is 16 x 2^10 = 16384.
  // 1e-50 lies below the float range and gives 0 rather than an error.
  const Case good[] = {{"16", 16.0f},         {"-1.5", -1.5f},        {"+.5", 0.5f},
                       {"5.", 5.0f},          {"2e3", 2000.0f},       {"2E-1", 0.2f},
                       {"1_000.2_5", 1000.25f}, {"0x10", 16.0f},      {"0x1.8p1", 3.0f},
                       {"-0X1P-2", -0.25f},   {"0x1_0p1_0", 16384.0f}, {"0.1", 0.1f},
                       {"1e-50", 0.0f}};
  for (const Case& c : good) {
    Result<float> r = parseF32(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r.value(), c.value) << c.text;
  }
  EXPECT_EQ(parseF32("inf").value(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(parseF32("-Infinity").value(), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(parseF32("nan").value()));
  EXPECT_TRUE(std::isnan(parseF32("NaN").value()));
  // Past the float range the value is an infinity; the caller refuses it.
  EXPECT_EQ(parseF32("1e39").value(), std::numeric_limits<float>::infinity());

  // Each of these fails on grammar alone: an underscore beside a point, an exponent mark or an
  // end; an exponent with no digits; a 0b prefix; a suffix; or a comma.
  const char* bad[] = {"",    "abc",   ".",    "-",     "1e",   "1e+",   "0x",  "0x.p1", "1_",
                       "_1",  "1__0",  "1._5", "1_.5",  "1e_5", " 1",    "1 ",  "1.2.3", "0x1p",
                       "0b1", "1f",    "nan1", "infx",  "1,5",  "0x1e5p", "e5"};
  for (const char* text : bad) {
    Result<float> r = parseF32(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), Error::InvalidCharacter) << text;
  }
}

}  // namespace
