#pragma once
// Estimated bit costs of the parser's choices, taken from the code lengths of
// the table set most recently built (or from rough defaults before the first).
#include <cstdint>
#include <vector>

#include "kovpack/lz_table_writer.h"

namespace kovpack::lz {

class Prices {
 public:
  Prices() { SetDefaults(); }

  void SetDefaults();
  // Symbols without a code cost `unusedCost` bits.
  void SetFromLengths(const TableLengths& lengths);

  uint32_t Literal(uint8_t byte) const { return main_[byte]; }
  uint32_t RepeatLast() const { return main_[kRepeatLast]; }
  uint32_t Repeat(uint32_t index, uint32_t length) const {
    return main_[kFirstRepeat + index] + repeatLength_[length - kMinRepeatLength];
  }
  uint32_t Short(uint32_t distance) const { return short_[distance - 1]; }
  // Length must lie within MinLongLength..MaxLongLength of the distance.
  uint32_t Long(uint32_t length, uint32_t distance) const {
    return LongLength(length - MinLongLength(distance)) + DistanceCost(distance);
  }
  // The length part of a long match by its coded value (length − 3 − bonus).
  uint32_t LongLength(uint32_t value) const { return longLength_[value]; }
  uint32_t DistanceCost(uint32_t distance) const {
    SlotCode slot = DistanceSlot(distance - 1);
    return distanceSlot_[slot.slot] + (slot.slot > 9 ? low_[slot.extraValue & 15] : 0);
  }
  // Literal costs from the byte counts of data about to be parsed (used before
  // any table exists, when the defaults know nothing about the data).
  void SetLiteralsFromHistogram(const uint32_t (&counts)[256]);

 private:
  static constexpr uint32_t kUnusedCost = 13;

  void Derive();

  uint32_t main_[kMainSymbols];
  uint32_t distance_[kDistanceSymbols];
  uint32_t low_[kLowSymbols];
  uint32_t repeatLengthSlot_[kRepeatLengthSymbols];
  uint32_t repeatLength_[256];
  uint32_t longLength_[256];
  uint32_t short_[kMaxShortDistance];
  uint32_t distanceSlot_[kDistanceSymbols];  // the slot's code and its direct extra bits
};

}  // namespace kovpack::lz
