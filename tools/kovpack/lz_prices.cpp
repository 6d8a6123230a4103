#include "kovpack/lz_prices.h"

namespace kovpack::lz {

void Prices::SetDefaults() {
  for (int i = 0; i < kMainSymbols; i++) main_[i] = i < 256 ? 8 : 9;
  main_[kRepeatLast] = 6;
  main_[kFirstRepeat] = 5;
  for (int i = 0; i < kDistanceSymbols; i++) distance_[i] = 6;
  for (int i = 0; i < kLowSymbols; i++) low_[i] = 4;
  for (int i = 0; i < kRepeatLengthSymbols; i++) repeatLengthSlot_[i] = 4;
  Derive();
}

void Prices::SetFromLengths(const TableLengths& lengths) {
  auto cost = [](uint8_t length) { return length == 0 ? kUnusedCost : uint32_t(length); };
  for (int i = 0; i < kMainSymbols; i++) main_[i] = cost(lengths[size_t(i)]);
  for (int i = 0; i < kDistanceSymbols; i++) distance_[i] = cost(lengths[size_t(kDistanceOffset + i)]);
  for (int i = 0; i < kLowSymbols; i++) low_[i] = cost(lengths[size_t(kLowOffset + i)]);
  for (int i = 0; i < kRepeatLengthSymbols; i++)
    repeatLengthSlot_[i] = cost(lengths[size_t(kRepeatLengthOffset + i)]);
  Derive();
}

uint32_t Prices::ComputeDistanceCost(uint32_t distance) const {
  SlotCode slot = DistanceSlot(distance - 1);
  if (slot.slot <= 9) return distance_[slot.slot] + slot.extraBits;
  return distance_[slot.slot] + (slot.extraBits - 4) + low_[slot.extraValue & 15];
}

void Prices::Derive() {
  for (uint32_t value = 0; value < 256; value++) {
    SlotCode slot = LengthSlot(value);
    repeatLength_[value] = repeatLengthSlot_[slot.slot] + slot.extraBits;
    longLength_[value] = main_[kFirstLong + slot.slot] + slot.extraBits;
  }
  for (uint32_t value = 0; value < kMaxShortDistance; value++) {
    SlotCode slot = ShortDistanceSlot(value);
    short_[value] = main_[kFirstShort + slot.slot] + slot.extraBits;
  }
  nearDistance_.resize(kCachedDistances);
  for (uint32_t distance = 1; distance <= kCachedDistances; distance++)
    nearDistance_[distance - 1] = ComputeDistanceCost(distance);
}

void Prices::SetLiteralsFromHistogram(const uint32_t (&counts)[256]) {
  uint64_t total = 0;
  for (uint32_t count : counts) total += count;
  if (total == 0) return;
  for (int i = 0; i < 256; i++) {
    // About log2(total / count) bits, at least 1, at most the code limit.
    uint32_t bits = 1;
    while (bits < 15 && (uint64_t(counts[i]) << bits) < total) bits++;
    main_[i] = bits;
  }
}

}  // namespace kovpack::lz
