/*
 * Keeps the bit costs the parser uses: per-symbol costs, set from defaults or from a table set's
 * code lengths, and per-value costs that Derive computes from them, so Derive must follow any
 * change to the symbol costs it reads. Literal costs can also be set from a byte histogram.
 */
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
  // A symbol without a code gets a fixed cost instead of zero.
  auto cost = [](uint8_t length) { return length == 0 ? kUnusedOtherCost : uint32_t(length); };
  for (int i = 0; i < kMainSymbols; i++) main_[i] = lengths[size_t(i)] == 0 ? kUnusedMainCost : lengths[size_t(i)];
  for (int i = 0; i < kDistanceSymbols; i++) distance_[i] = cost(lengths[size_t(kDistanceOffset + i)]);
  for (int i = 0; i < kLowSymbols; i++) low_[i] = cost(lengths[size_t(kLowOffset + i)]);
  for (int i = 0; i < kRepeatLengthSymbols; i++)
    repeatLengthSlot_[i] = cost(lengths[size_t(kRepeatLengthOffset + i)]);
  Derive();
}

void Prices::Derive() {
  for (uint32_t value = 0; value < 256; value++) {
    SlotCode slot = LengthSlot(value);
    // Each value costs its slot's code plus the slot's extra bits.
    repeatLength_[value] = repeatLengthSlot_[slot.slot] + slot.extraBits;
    longLength_[value] = main_[kFirstLong + slot.slot] + slot.extraBits;
  }
  for (uint32_t value = 0; value < kMaxShortDistance; value++) {
    SlotCode slot = ShortDistanceSlot(value);
    short_[value] = main_[kFirstShort + slot.slot] + slot.extraBits;
  }
  // Slots above 9 code their low four bits with the low-distance table.
  for (uint32_t slot = 0; slot < uint32_t(kDistanceSymbols); slot++) {
    // The slot's first distance value gives how many extra bits the slot carries.
    uint32_t first = slot < 4 ? slot : DistanceSlotBase(slot);
    uint32_t bits = DistanceSlot(first).extraBits;
    // Above slot 9 the low four extra bits are priced by the low-distance table in DistanceCost;
    // e.g. a slot with 7 extra bits adds 3 here.
    distanceSlot_[slot] = distance_[slot] + (slot > 9 ? bits - 4 : bits);
  }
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
