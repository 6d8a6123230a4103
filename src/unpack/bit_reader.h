#pragma once
// Most-significant-bit-first input over a 32 KiB buffer. The buffer has zeroed
// slack after its 32,768 bytes, so that peeks a little past the loaded data (at
// the end of a stream, before the decoder notices) never leave the buffer.
#include <cstdint>

#include "support/memory.h"

class BitReader {
 public:
  static constexpr int32_t kBufferSize = 32768;
  static constexpr int32_t kSlack = 64;

  BitReader() = default;
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // Allocates the buffer (zero-filled); a failure is the out-of-memory exit.
  void Allocate() {
    if (buffer_) return;
    buffer_.Allocate(kBufferSize + kSlack);
    for (int32_t i = 0; i < kBufferSize + kSlack; i++) buffer_[i] = 0;
  }

  uint8_t* Buffer() const { return buffer_.get(); }

  void Reset() {
    bytePos = 0;
    bitPos = 0;
  }

  // The next 16 bits, not consumed.
  uint32_t PeekBits() const {
    const uint8_t* p = buffer_.get() + bytePos;
    uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    return (v >> (8 - bitPos)) & 0xFFFF;
  }

  void SkipBits(int32_t n) {
    n += bitPos;
    bytePos += n >> 3;
    bitPos = n & 7;
  }

  // Reads k bits, 1 <= k <= 16.
  uint32_t ReadBits(int32_t k) {
    uint32_t v = PeekBits() >> (16 - k);
    SkipBits(k);
    return v;
  }

  void AlignToByte() {
    if (bitPos != 0) SkipBits(8 - bitPos);
  }

  uint32_t ReadVarNumber() {
    uint32_t v = PeekBits();
    switch (v & 0xC000) {
      case 0:
        SkipBits(6);
        return (v >> 10) & 0xF;
      case 0x4000:
        if ((v & 0x3C00) == 0) {
          SkipBits(14);
          return 0xFFFFFF00u | ((v >> 2) & 0xFF);
        }
        SkipBits(10);
        return (v >> 6) & 0xFF;
      case 0x8000:
        SkipBits(2);
        v = PeekBits();
        SkipBits(16);
        return v;
      default: {
        SkipBits(2);
        uint32_t high = PeekBits();
        SkipBits(16);
        uint32_t low = PeekBits();
        SkipBits(16);
        return (high << 16) | low;
      }
    }
  }

  int32_t bytePos = 0;
  int32_t bitPos = 0;

 private:
  HeapBuffer<uint8_t> buffer_;
};
