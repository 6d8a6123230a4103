#pragma once
// The seven standard filters. Their bytecode is recognised by length and CRC-32
// and, instead of being interpreted, their transformation runs natively over the
// filter machine's memory and registers.
#include <cstddef>
#include <cstdint>

enum class StandardFilterKind : uint8_t {
  NONE = 0,
  E8 = 1,
  E8E9 = 2,
  ITANIUM = 3,
  RGB = 4,
  AUDIO = 5,
  DELTA = 6,
  UPCASE = 7,
};

struct StandardFilterSignature {
  uint32_t length;
  uint32_t crc;  // CRC-32 of the whole bytecode (seeded 0xFFFFFFFF, inverted)
  StandardFilterKind kind;
};

// The recognition table, in the order it is searched.
constexpr int STANDARD_FILTER_COUNT = 7;
extern const StandardFilterSignature StandardFilterSignatures[STANDARD_FILTER_COUNT];

// The kind whose length and CRC-32 the bytecode matches, or NONE.
StandardFilterKind RecognizeStandardFilter(const uint8_t* bytecode, size_t length);

// Performs the filter on the machine's memory (0x40000 bytes plus slack) with
// registers R0..R7; the output position and length go to the global area as
// the filter defines. NONE or an unknown kind does nothing.
void RunStandardFilter(StandardFilterKind kind, uint8_t* memory, const uint32_t* registers);
