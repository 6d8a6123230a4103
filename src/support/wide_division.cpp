#include "support/wide_division.h"

uint64_t DivideWide(uint64_t dividend, uint32_t divisor, uint32_t* remainder) {
  // The high half divides in 32 bits; the low half by schoolbook long division,
  // one bit at a time, with the running remainder always below the divisor.
  uint32_t high = uint32_t(dividend >> 32), low = uint32_t(dividend);
  uint32_t quotientHigh = high / divisor;
  uint32_t rest = high % divisor;
  uint32_t quotientLow = 0;
  for (int bit = 31; bit >= 0; bit--) {
    // rest < divisor, so 2 * rest + 1 fits in 33 bits: the bit shifted out
    // says the true value is at least 2^32, and so at least the divisor.
    bool overflow = (rest >> 31) != 0;
    rest = (rest << 1) | ((low >> bit) & 1);
    quotientLow <<= 1;
    if (overflow || rest >= divisor) {
      rest -= divisor;
      quotientLow |= 1;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return (uint64_t(quotientHigh) << 32) | quotientLow;
}

int32_t ScaleSigned(int32_t value, int32_t numerator, uint32_t denominator) {
  int64_t product = int64_t(value) * numerator;
  uint64_t magnitude = product < 0 ? 0 - uint64_t(product) : uint64_t(product);
  uint64_t quotient = DivideWide(magnitude, denominator);
  return int32_t(product < 0 ? 0 - quotient : quotient);
}
