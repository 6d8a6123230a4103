#pragma once
// Input of PPM blocks: whole bytes from the main bit reader's buffer, and the
// carry-less range decoder that turns them into the model's counts.
#include <cstdint>

#include "unpack/bit_reader.h"

// The PPM model reads its bytes at the bit reader's byte position; the owner of
// the reader refills the buffer (RefillInput) when the position nears its end.
struct PpmInput {
  // A refill is asked for before reading when the byte position is past this.
  static constexpr int32_t kRefillPosition = BitReader::kBufferSize - 30;

  BitReader* reader = nullptr;
  bool (*refill)(void* owner) = nullptr;
  void* owner = nullptr;

  uint8_t NextByte() {
    if (reader->bytePos > kRefillPosition) return NextByteAfterRefill();
    return reader->Buffer()[reader->bytePos++];
  }

 private:
  uint8_t NextByteAfterRefill() {
    if (refill != nullptr) refill(owner);  // a failure shows later as a position past the data
    // When the refill could not move the data, a damaged or truncated stream may
    // still ask for bytes: they read as 0 and the position stays past the buffer,
    // where the owner's next border check ends decoding.
    if (reader->bytePos >= BitReader::kBufferSize) return 0;
    return reader->Buffer()[reader->bytePos++];
  }
};

class RangeDecoder {
 public:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBottom = 1u << 15;

  void Start(PpmInput& input) {
    low = 0;
    code = 0;
    range = 0xFFFFFFFF;
    for (int i = 0; i < 4; i++) code = (code << 8) | input.NextByte();
  }

  // The count of the next symbol on a scale of `scale`; false when the stream
  // is damaged (the count is not below the scale, or the scale is too large for
  // the range).
  bool CurrentCount(uint32_t scale, uint32_t* count) {
    if (!SetScale(scale)) return false;
    *count = Count();
    return *count < scale;
  }
  // CurrentCount in two steps, for callers that can often decide without the
  // count: the scale (false when it is too large for the range), then the count.
  bool SetScale(uint32_t scale) {
    range /= scale;
    return range != 0;
  }
  uint32_t Count() const { return (code - low) / range; }
  // A decision on the binary scale (2 to the power `bits`): true for the
  // interval [0, p), after which the range is narrowed to it; false for
  // [p, 2^bits), also narrowed. The count (code - low) / (range >> bits) is
  // below p exactly when code - low is below p * (range >> bits), which cannot
  // overflow for p below 2^bits: the decision needs no division.
  bool DecodeBinary(uint32_t p, uint32_t bits) {
    range >>= bits;
    uint32_t bound = range * p;
    if (code - low < bound) {
      range = bound;
      return true;
    }
    low += bound;
    range = (range << bits) - bound;
    return false;
  }
  // After SetScale: whether the count is below `high`, which must not exceed
  // the scale (then high * range cannot overflow). The first state of a
  // context is tested so, without the count's division.
  bool CountBelow(uint32_t high) const { return code - low < high * range; }
  // Narrows to the symbol's interval [lowCount, highCount); false when that
  // leaves no range (damaged data).
  bool Decode(uint32_t lowCount, uint32_t highCount) {
    low += range * lowCount;
    range *= highCount - lowCount;
    return range != 0;
  }
  void Normalize(PpmInput& input) {
    for (;;) {
      if ((low ^ (low + range)) >= kTop) {
        if (range >= kBottom) return;
        range = (0 - low) & (kBottom - 1);
      }
      code = (code << 8) | input.NextByte();
      range <<= 8;
      low <<= 8;
    }
  }

  uint32_t low = 0;
  uint32_t code = 0;
  uint32_t range = 0;
};
