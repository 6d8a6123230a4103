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
  // Symbols without a code cost kUnusedMainCost or kUnusedOtherCost bits.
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
  // What a symbol without a code in the tables costs the parser. A high cost
  // keeps a block to the symbols it already uses, and the parser prices each
  // unit by the tables of the block so far: a length slot of repeat matches or
  // a distance slot that the first units did not need then stays out of the
  // block, and the parser takes dearer paths around it. In the distance,
  // low-distance and repeat-length tables a symbol is let in cheaply; in the
  // main table (literals above all) a high cost still pays. On the Wine DLLs of
  // bench/installers.sh as one solid LZ stream (4,893,074 bytes with 13 bits
  // for all) 6 bits there packs 4,841,179 bytes (4 bits: 4,842,835, 8 bits:
  // 4,847,076); 6 for the repeat lengths alone 4,846,818; the main table at 8
  // or 10 instead of 13: 1 KB more.
  static constexpr uint32_t kUnusedMainCost = 13;
  static constexpr uint32_t kUnusedOtherCost = 6;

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
