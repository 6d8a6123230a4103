#pragma once
// Most-significant-bit-first output of the packer's compressed streams.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovpack {

class BitWriter {
 public:
  // Appends the low `count` bits of value (count 0..32), highest first.
  void Write(uint32_t value, int count) {
    if (count == 0) return;
    pending_ = (pending_ << count) | (value & (count == 32 ? 0xFFFFFFFFu : ((1u << count) - 1)));
    pendingBits_ += count;
    while (pendingBits_ >= 8) {
      pendingBits_ -= 8;
      bytes_.push_back(uint8_t(pending_ >> pendingBits_));
    }
  }
  // Pads with zero bits up to the next byte boundary.
  void AlignToByte() {
    if (pendingBits_ > 0) Write(0, 8 - pendingBits_);
  }
  uint64_t BitCount() const { return uint64_t(bytes_.size()) * 8 + uint64_t(pendingBits_); }
  // The bytes written so far, the last one padded with zero bits.
  std::vector<uint8_t> Finish() {
    AlignToByte();
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pending_ = 0;
  int pendingBits_ = 0;
};

}  // namespace kovpack
