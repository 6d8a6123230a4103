#pragma once
// Fixed tables of the method-2.9 LZ coding: length slots, distance slots and
// short-distance slots, and the alphabet layout of the main table.
#include <cstdint>

constexpr uint32_t kWindowSize = 0x400000;  // 4 MiB
constexpr uint32_t kWindowMask = kWindowSize - 1;

// Symbol counts of the five tables, and their order in the 404 code lengths.
constexpr int kMainSymbols = 299;
constexpr int kDistanceSymbols = 60;
constexpr int kLowDistanceSymbols = 17;
constexpr int kRepeatLengthSymbols = 28;
constexpr int kCodeLengthSymbols = 20;
constexpr int kTableLengthsTotal = kMainSymbols + kDistanceSymbols + kLowDistanceSymbols + kRepeatLengthSymbols;

// Main-table symbols.
constexpr uint32_t kSymbolEndOfBlock = 256;
constexpr uint32_t kSymbolFilter = 257;
constexpr uint32_t kSymbolRepeatLast = 258;
constexpr uint32_t kSymbolRepeatDistance = 259;  // 259..262
constexpr uint32_t kSymbolShortMatch = 263;      // 263..270
constexpr uint32_t kSymbolLongMatch = 271;       // 271..298

constexpr int kLengthSlots = 28;
constexpr uint8_t kLengthBase[kLengthSlots] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                               24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[kLengthSlots] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                               2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

constexpr int kShortSlots = 8;
constexpr uint8_t kShortBase[kShortSlots] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kShortBits[kShortSlots] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots: 4 without extra bits, 2 for each count 1..15, 14 with 16 and
// 12 with 18 extra bits; each base is the previous base plus 2^(previous bits).
struct DistanceSlots {
  uint32_t base[kDistanceSymbols];
  uint8_t bits[kDistanceSymbols];
};

constexpr DistanceSlots MakeDistanceSlots() {
  DistanceSlots slots{};
  constexpr uint8_t kSlotsPerBitCount[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
  int slot = 0;
  uint32_t base = 0;
  for (int bitCount = 0; bitCount < 19; bitCount++)
    for (int j = 0; j < kSlotsPerBitCount[bitCount]; j++) {
      slots.base[slot] = base;
      slots.bits[slot] = uint8_t(bitCount);
      base += 1u << bitCount;
      slot++;
    }
  return slots;
}

inline constexpr DistanceSlots kDistanceSlots = MakeDistanceSlots();

// The longest copy a single decoding step can make: 260 bytes for an LZ match,
// 287 for a PPM match.
constexpr uint32_t kMaxCopyLength = 287;
