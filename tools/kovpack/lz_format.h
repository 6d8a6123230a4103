#pragma once
// The writer's view of method-2.9 LZ data: the alphabets and how lengths and
// distances map to slot symbols and extra bits.
//
// Main alphabet (299 symbols): 0..255 literals, 256 block end, 257 filter
// record, 258 "repeat the last match", 259..262 match at one of the four most
// recent distances, 263..270 two-byte match at a distance up to 256,
// 271..298 length slot of a match with an explicitly coded distance.
#include <cstdint>

namespace kovpack::lz {

constexpr uint32_t kWindowSize = 4u << 20;

constexpr int kMainSymbols = 299;
constexpr int kDistanceSymbols = 60;
constexpr int kLowSymbols = 17;
constexpr int kRepeatLengthSymbols = 28;
constexpr int kCodeLengthSymbols = 20;
constexpr int kAllLengths = kMainSymbols + kDistanceSymbols + kLowSymbols + kRepeatLengthSymbols;  // 404

constexpr int kBlockEnd = 256;
constexpr int kFilterRecord = 257;
constexpr int kRepeatLast = 258;
constexpr int kFirstRepeat = 259;
constexpr int kFirstShort = 263;
constexpr int kFirstLong = 271;

constexpr int kMaxCodeLength = 15;

// Lengths of the three match kinds. A long match codes length − 3 in 0..255;
// its decoded length grows by one at distances of 8 KiB and more and by one
// more at 256 KiB and more, so far matches must be that much longer.
constexpr uint32_t kMinRepeatLength = 2;
constexpr uint32_t kMaxRepeatLength = 257;
constexpr uint32_t kShortMatchLength = 2;
constexpr uint32_t kMaxShortDistance = 256;

inline uint32_t LongLengthBonus(uint32_t distance) {
  return (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
}
inline uint32_t MinLongLength(uint32_t distance) { return 3 + LongLengthBonus(distance); }
inline uint32_t MaxLongLength(uint32_t distance) { return 258 + LongLengthBonus(distance); }

struct SlotCode {
  uint32_t slot;
  uint32_t extraBits;   // number of extra bits
  uint32_t extraValue;  // value of the extra bits
};

// Length value 0..255 (long: length − 3 − bonus; repeat: length − 2).
// Values 0..7 have their own slot; above, each power of two splits into four
// slots with (log2 − 2) extra bits.
inline SlotCode LengthSlot(uint32_t value) {
  if (value < 8) return {value, 0, 0};
  uint32_t log2 = 31 - uint32_t(__builtin_clz(value));
  uint32_t bits = log2 - 2;
  uint32_t slot = 8 + 4 * (log2 - 3) + ((value >> bits) & 3);
  uint32_t base = (4 + ((value >> bits) & 3)) << bits;
  return {slot, bits, value - base};
}

// Distance − 1 in 0..4194303. Slots 0..3 stand for themselves; from 4 on, each
// power of two up to 2^17 has two slots with (log2 − 1) extra bits; then 14
// slots of 2^16 and 12 slots of 2^18.
inline SlotCode DistanceSlot(uint32_t value) {
  if (value < 4) return {value, 0, 0};
  if (value < 0x20000) {
    uint32_t log2 = 31 - uint32_t(__builtin_clz(value));
    uint32_t bits = log2 - 1;
    uint32_t half = (value >> bits) & 1;
    return {2 * log2 + half, bits, value - ((2 + half) << bits)};
  }
  if (value < 0x100000) {
    uint32_t index = (value - 0x20000) >> 16;
    return {34 + index, 16, value - 0x20000 - (index << 16)};
  }
  uint32_t index = (value - 0x100000) >> 18;
  return {48 + index, 18, value - 0x100000 - (index << 18)};
}

// The smallest distance − 1 of a distance slot.
inline uint32_t DistanceSlotBase(uint32_t slot) {
  if (slot < 4) return slot;
  if (slot < 34) return (2 + (slot & 1)) << (slot / 2 - 1);
  if (slot < 48) return 0x20000 + ((slot - 34) << 16);
  return 0x100000 + ((slot - 48) << 18);
}

// Distance − 1 in 0..255 of a two-byte match.
inline SlotCode ShortDistanceSlot(uint32_t value) {
  static constexpr uint32_t kBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
  static constexpr uint32_t kBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
  uint32_t slot = 7;
  while (kBase[slot] > value) slot--;
  return {slot, kBits[slot], value - kBase[slot]};
}

}  // namespace kovpack::lz
