/*
 * Applies the packer-side transforms whose inverses the decoder runs on one block, each returning
 * false when the block's size or parameters are outside what it accepts. The code filters find
 * 32-bit operands and store them in a form that DecodeCallOperand maps back to the original; they
 * work on a copy and swap it in only on success. The Itanium and word-delta filters rewrite the
 * block in place. The delta, RGB and audio filters emit their output one channel after another
 * instead of interleaved.
 */
#include "kovpack/filter_transforms.h"

#include <cstdlib>
#include <cstring>

namespace kovpack {

namespace {

// Blocks must be strictly smaller: the code and word-delta filters use the first limit, the delta,
// RGB and audio filters the second.
constexpr size_t kMaxInPlaceSize = 0x3C000;
constexpr size_t kMaxCopyingSize = 0x1E000;

// Little-endian, as every operand in these filters.
uint32_t Load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// What the decoder makes of a stored operand at `offset` (position after the
// opcode plus the block's file offset).
uint32_t DecodeCallOperand(uint32_t stored, uint32_t offset) {
  // Offset 0x100: stored 0x500 gives 0x400; stored 0xFFFFFF80 has 0xFFFFFF80 + 0x100 = 0x80 ≥ 0,
  // so it gives 0x00FFFF80; stored 0x2000000 is returned unchanged.
  if (int32_t(stored) < 0) return int32_t(stored + offset) >= 0 ? stored + 0x1000000 : stored;
  return stored < 0x1000000 ? stored - offset : stored;
}

// An operand the decoder turns back into `relative`: absolute when the target
// lies in the first 16 MiB, else as it is.
bool EncodeCallOperand(uint32_t relative, uint32_t offset, uint32_t& stored) {
  // Tried in order and the first that decodes back to `relative` wins; with offset 0x100 and
  // relative 0x400 the absolute candidate 0x500 already round-trips.
  for (uint32_t candidate : {relative + offset, relative - 0x1000000u, relative}) {
    if (DecodeCallOperand(candidate, offset) == relative) {
      stored = candidate;
      return true;
    }
  }
  return false;
}

uint32_t GetBits(const uint8_t* bundle, int bit, int width) {
  // Reads four bytes from bit/8, so width plus bit & 7 must stay within 32 and four bytes past
  // bit/8 must be readable.
  return (Load32(bundle + bit / 8) >> (bit & 7)) & ((1u << width) - 1);
}
void SetBits(uint8_t* bundle, int bit, int width, uint32_t value) {
  uint32_t mask = ((1u << width) - 1) << (bit & 7);
  uint32_t word = Load32(bundle + bit / 8);
  Store32(bundle + bit / 8, (word & ~mask) | ((value << (bit & 7)) & mask));
}

}  // namespace

bool ForwardE8(std::vector<uint8_t>& block, uint32_t fileOffset, bool alsoE9) {
  const size_t size = block.size();
  if (size < 4 || size >= kMaxInPlaceSize) return false;
  std::vector<uint8_t> result = block;
  // An opcode at pos needs its operand at pos + 1 to pos + 4 inside the block; after a conversion
  // pos jumps past the operand, so its bytes are never read as an opcode.
  for (size_t pos = 0; pos + 4 < size;) {
    uint8_t c = result[pos++];
    if (c != 0xE8 && !(alsoE9 && c == 0xE9)) continue;
    uint32_t stored;
    // The offset is the position right after the opcode plus the block's file offset; on failure
    // `block` has not been touched.
    if (!EncodeCallOperand(Load32(&result[pos]), uint32_t(pos) + fileOffset, stored)) return false;
    Store32(&result[pos], stored);
    pos += 4;
  }
  block.swap(result);
  return true;
}

bool IsRipRelativeOpcode(uint8_t opcode) {
  switch (opcode) {
    case 0x8D: case 0x8B: case 0xFF: case 0x89: case 0xF6: case 0xB7:
    case 0xB6: case 0xC7: case 0x83: case 0x3B: case 0x39:
      return true;
    default:
      return false;
  }
}

bool ForwardX64(std::vector<uint8_t>& block, uint32_t fileOffset) {
  const size_t size = block.size();
  if (size < 6 || size >= kMaxInPlaceSize) return false;
  std::vector<uint8_t> result = block;
  // A RIP-relative match needs 6 bytes (opcode, ModRM, 4-byte displacement), so this bound is used
  // for both forms.
  for (size_t pos = 0; pos + 6 <= size;) {
    size_t operand;
    // Matches both 0xE8 and 0xE9.
    if ((result[pos] | 1) == 0xE9)
      operand = pos + 1;
    else if ((result[pos + 1] & 0xC7) == 0x05 && IsRipRelativeOpcode(result[pos]))
      operand = pos + 2;
    else {
      pos++;
      continue;
    }
    uint32_t stored;
    if (!EncodeCallOperand(Load32(&result[operand]), uint32_t(operand) + fileOffset, stored)) return false;
    Store32(&result[operand], stored);
    pos = operand + 4;
  }
  block.swap(result);
  return true;
}

bool ForwardItanium(std::vector<uint8_t>& block, uint32_t fileOffset) {
  static constexpr uint8_t kBranchSlots[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  const size_t size = block.size();
  if (size < 21 || size >= kMaxInPlaceSize) return false;
  // Bundles are 16 bytes, so the number added to each target is the bundle's index in the file.
  uint32_t bundleNumber = fileOffset >> 4;
  // The stop short of 21 keeps GetBits' four-byte reads, which reach byte 18 of a bundle for the
  // last slot, inside the block.
  for (size_t pos = 0; pos + 21 < size; pos += 16, bundleNumber++) {
    // Templates below 16 have no entry; bit s of the table entry selects slot s.
    int templateIndex = (block[pos] & 0x1F) - 16;
    if (templateIndex < 0) continue;
    for (int slot = 0; slot < 3; slot++) {
      if ((kBranchSlots[templateIndex] & (1 << slot)) == 0) continue;
      // Slots are 41 bits each after the 5-bit template; a slot is changed only when its 4 bits at
      // start + 37 equal 5, and the 20-bit field at start + 13 gets the bundle number added modulo
      // 2^20.
      int start = slot * 41 + 5;
      if (GetBits(&block[pos], start + 37, 4) != 5) continue;
      uint32_t target = GetBits(&block[pos], start + 13, 20);
      SetBits(&block[pos], start + 13, 20, (target + bundleNumber) & 0xFFFFF);
    }
  }
  return true;
}

bool ForwardDelta(std::vector<uint8_t>& block, uint32_t channels) {
  const size_t size = block.size();
  if (size >= kMaxCopyingSize || channels == 0) return false;
  std::vector<uint8_t> result;
  result.reserve(size);
  // Two channels, bytes 10 12 15 20: channel 0 gives 0-10, 10-15 = 246 251, channel 1 gives 244
  // 248, so the output is 246 251 244 248. The c < size bound keeps surplus channels from emitting
  // nothing twice.
  for (size_t c = 0; c < channels && c < size; c++) {
    uint8_t prev = 0;
    for (size_t i = c; i < size; i += channels) {
      result.push_back(uint8_t(prev - block[i]));
      prev = block[i];
    }
  }
  block.swap(result);
  return true;
}

bool ForwardRgb(std::vector<uint8_t>& block, uint32_t width, uint32_t redPosition) {
  const size_t size = block.size();
  if (size >= kMaxCopyingSize || width < 3 || redPosition > 2) return false;
  // The decoder predicts from these values and adds green back at the end.
  std::vector<uint8_t> t = block;
  // Only whole pixels starting at redPosition are changed; trailing bytes keep their values.
  for (size_t i = redPosition; i + 2 < size; i += 3) {
    t[i] = uint8_t(t[i] - t[i + 1]);
    t[i + 2] = uint8_t(t[i + 2] - t[i + 1]);
  }
  std::vector<uint8_t> result;
  result.reserve(size);
  for (size_t c = 0; c < 3; c++) {
    int prev = 0;
    for (size_t i = c; i < size; i += 3) {
      int prediction = prev;
      // Before the second row only the left value (same component, 3 bytes back) predicts; after
      // that the one of left, upper and upper-left closest to left + upper - upperLeft is taken,
      // ties going to left, then upper.
      if (i >= width + 3) {
        int upper = t[i - width], upperLeft = t[i - width - 3];
        int p = prev + upper - upperLeft;
        int pa = std::abs(p - prev), pb = std::abs(p - upper), pc = std::abs(p - upperLeft);
        if (pa <= pb && pa <= pc) prediction = prev;
        else if (pb <= pc) prediction = upper;
        else prediction = upperLeft;
      }
      result.push_back(uint8_t(prediction - t[i]));
      prev = t[i];
    }
  }
  block.swap(result);
  return true;
}

bool ForwardAudio(std::vector<uint8_t>& block, uint32_t channels) {
  const size_t size = block.size();
  if (size >= kMaxCopyingSize || channels == 0) return false;
  std::vector<uint8_t> result;
  result.reserve(size);
  for (size_t c = 0; c < channels && c < size; c++) {
    // State is per channel; the prediction is the previous byte plus k1..k3 times the last three
    // deltas, divided by 8.
    int prevByte = 0, prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t dif[7] = {};
    uint32_t n = 0;
    for (size_t i = c; i < size; i += channels, n++) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      int prediction = ((8 * prevByte + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF;
      int b = block[i];
      int cur = (prediction - b) & 0xFF;  // what the decoder reads
      result.push_back(uint8_t(cur));
      prevDelta = int8_t(uint8_t(b - prevByte));
      prevByte = b;

      // Each sum says how far off the prediction would have been with one weight moved by one
      // step; every 32 samples, the first included, the smallest sum nudges that weight, keeping
      // each weight between -17 and 16.
      int d = int8_t(uint8_t(cur)) * 8;
      const int errors[7] = {d, d - d1, d + d1, d - d2, d + d2, d - d3, d + d3};
      for (int j = 0; j < 7; j++) dif[j] += uint32_t(std::abs(errors[j]));
      if ((n & 31) == 0) {
        int best = 0;
        for (int j = 1; j < 7; j++)
          if (dif[j] < dif[best]) best = j;
        std::memset(dif, 0, sizeof(dif));
        if (best == 1 && k1 >= -16) k1--;
        if (best == 2 && k1 < 16) k1++;
        if (best == 3 && k2 >= -16) k2--;
        if (best == 4 && k2 < 16) k2++;
        if (best == 5 && k3 >= -16) k3--;
        if (best == 6 && k3 < 16) k3++;
      }
    }
  }
  block.swap(result);
  return true;
}

bool ForwardWordDelta(std::vector<uint8_t>& block, uint32_t channels) {
  const size_t size = block.size();
  const size_t distance = size_t(channels) * 2;
  // With the size a multiple of 2 × channels every value has both bytes and a value `channels`
  // places back.
  if (channels == 0 || size >= kMaxInPlaceSize || size % distance != 0) return false;
  // From the end back, so that each difference is taken to an original value.
  for (size_t p = size; p >= distance + 2; p -= 2) {
    size_t at = p - 2;
    uint16_t value = uint16_t(block[at] | block[at + 1] << 8);
    uint16_t before = uint16_t(block[at - distance] | block[at - distance + 1] << 8);
    uint16_t difference = uint16_t(value - before);
    block[at] = uint8_t(difference);
    block[at + 1] = uint8_t(difference >> 8);
  }
  return true;
}

}  // namespace kovpack
