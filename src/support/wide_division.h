#pragma once

#include <cstdint>

// Divides a 64-bit number by a 32-bit one and returns the quotient; the
// remainder goes to *remainder when asked for. The 32-bit Windows module would
// otherwise link the compiler's 64-bit division helpers (one copy each for
// quotient, remainder, signed and unsigned: 2 KB); this one routine serves all
// of the module's few 64-bit divisions, none of them on a hot path.
uint64_t DivideWide(uint64_t dividend, uint32_t divisor, uint32_t* remainder = nullptr);

// value * numerator / denominator, rounded toward zero as C++ does, with the
// product formed in 64 bits so it cannot overflow.
int32_t ScaleSigned(int32_t value, int32_t numerator, uint32_t denominator);
