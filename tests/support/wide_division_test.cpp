/*
 * Checks DivideWide and ScaleSigned against the compiler's own 64-bit arithmetic. The inputs are
 * edge values: zero, the 32-bit boundaries, the largest signed and unsigned values, and divisors
 * with the top bit set.
 */
#include "support/wide_division.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(WideDivision, MatchesNativeDivision) {
  const uint64_t dividends[] = {0, 1, 9, 10, 99, 0xFFFFFFFFull, 0x100000000ull, 0x123456789ABCDEFull,
                                 10000000ull * 13 + 9999999, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull,
                                 0xFFFFFFFFFFFFFFFFull};
  // Divisors with the top bit set exercise the bit shifted out of the running remainder.
  const uint32_t divisors[] = {1, 2, 3, 10, 16, 100, 10000000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  for (uint64_t dividend : dividends)
    for (uint32_t divisor : divisors) {
      // Starts nonzero, so a call that never writes the remainder is caught.
      uint32_t remainder = 12345;
      EXPECT_EQ(DivideWide(dividend, divisor, &remainder), dividend / divisor) << dividend << " / " << divisor;
      EXPECT_EQ(remainder, dividend % divisor) << dividend << " % " << divisor;
    }
}

TEST(WideDivision, ScaleSignedRoundsTowardZeroLikeTheLanguage) {
  const int32_t values[] = {0, 1, -1, 99, -99, 150, -150, 1001, -1001, INT32_MAX, INT32_MIN};
  const int32_t numerators[] = {0, 1, -1, 33, -33, 100, 250, INT32_MAX, INT32_MIN};
  for (int32_t value : values)
    for (int32_t numerator : numerators)
      EXPECT_EQ(ScaleSigned(value, numerator, 100), int32_t(int64_t(value) * numerator / 100))
          << value << " * " << numerator;
}
