#include "unpack/standard_filters.h"

#include <cstring>

#include "support/crc32.h"
#include "support/little_endian.h"

const StandardFilterSignature StandardFilterSignatures[STANDARD_FILTER_COUNT] = {
    {53, 0xAD576887u, StandardFilterKind::E8},
    {57, 0x3CD7E57Eu, StandardFilterKind::E8E9},
    {120, 0x3769893Fu, StandardFilterKind::ITANIUM},
    {29, 0x0E06077Du, StandardFilterKind::DELTA},
    {149, 0x1C2C5DC8u, StandardFilterKind::RGB},
    {216, 0xBC85E701u, StandardFilterKind::AUDIO},
    {40, 0x46B9C560u, StandardFilterKind::UPCASE},
};

namespace {

// Where the filters find and leave things in the machine's memory.
constexpr uint32_t kMemoryMask = 0x3FFFF;
constexpr uint32_t kOutputLengthAddress = 0x3C000 + 0x1C;
constexpr uint32_t kOutputPositionAddress = 0x3C000 + 0x20;
// In-place filters work on blocks below the global area; filters that write
// their output after the block work on blocks of at most half that.
constexpr int32_t kMaxInPlaceSize = 0x3C000;
constexpr int32_t kMaxCopyingSize = 0x1E000;

inline int Abs(int v) { return v < 0 ? -v : v; }

// x86 call (0xE8) and, for E8E9, jump (0xE9) targets: the packer made the
// 32-bit operand relative to absolute; this turns it back.
void RunE8(uint8_t* mem, int32_t size, uint32_t fileOffset, bool alsoE9) {
  if (size >= kMaxInPlaceSize || size < 4) return;
  const int32_t end = size - 4;
  for (int32_t pos = 0; pos < end;) {
    uint8_t c = mem[pos++];
    if (c != 0xE8 && !(alsoE9 && c == 0xE9)) continue;
    uint32_t offset = uint32_t(pos) + fileOffset;
    uint32_t addr = LoadLittleEndian32(mem + pos);
    if (int32_t(addr) < 0) {
      if (int32_t(addr + offset) >= 0) StoreLittleEndian32(mem + pos, addr + 0x1000000);
    } else if (addr < 0x1000000) {
      StoreLittleEndian32(mem + pos, addr - offset);
    }
    pos += 4;
  }
}

// A bit field of an IA-64 bundle: the four bytes from bit / 8, little-endian,
// shifted right by bit % 8. Fields are at most 20 bits wide.
inline uint32_t GetBundleBits(const uint8_t* bundle, int bit, int width) {
  return (LoadLittleEndian32(bundle + bit / 8) >> (bit & 7)) & ((1u << width) - 1);
}
inline void SetBundleBits(uint8_t* bundle, int bit, int width, uint32_t value) {
  uint32_t mask = ((1u << width) - 1) << (bit & 7);
  uint32_t word = LoadLittleEndian32(bundle + bit / 8);
  StoreLittleEndian32(bundle + bit / 8, (word & ~mask) | ((value << (bit & 7)) & mask));
}

// IA-64 branch targets: in each 16-byte bundle, the slots that the template
// marks as branch slots carry a 20-bit bundle-relative target.
void RunItanium(uint8_t* mem, int32_t size, uint32_t fileOffset) {
  static constexpr uint8_t kBranchSlots[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  if (size >= kMaxInPlaceSize || size < 21) return;
  fileOffset >>= 4;
  for (int32_t pos = 0; pos < size - 21; pos += 16, fileOffset++) {
    int templateIndex = (mem[pos] & 0x1F) - 16;
    if (templateIndex < 0) continue;
    uint8_t slots = kBranchSlots[templateIndex];
    uint8_t* bundle = mem + pos;
    for (int slot = 0; slot < 3; slot++) {
      if ((slots & (1 << slot)) == 0) continue;
      int start = slot * 41 + 5;
      if (GetBundleBits(bundle, start + 37, 4) != 5) continue;
      uint32_t target = GetBundleBits(bundle, start + 13, 20);
      SetBundleBits(bundle, start + 13, 20, (target - fileOffset) & 0xFFFFF);
    }
  }
}

// Channel-separated byte differences back to interleaved bytes, written after
// the block.
void RunDelta(uint8_t* mem, int32_t size, int32_t channels) {
  StoreLittleEndian32(mem + kOutputPositionAddress, uint32_t(size));
  if (size >= kMaxCopyingSize) return;
  int32_t src = 0;
  // A channel at or beyond the size has no bytes, so the loop stops there.
  for (int32_t c = 0; c < channels && c < size; c++) {
    uint8_t prev = 0;
    for (int64_t d = int64_t(size) + c; d < 2 * int64_t(size); d += channels) {
      prev = uint8_t(prev - mem[src++]);
      mem[d] = prev;
    }
  }
}

// 24-bit image rows: each component is predicted from its left, upper and
// upper-left neighbours (the smallest-difference rule), then the green value is
// added back to red and blue.
void RunRgb(uint8_t* mem, int32_t size, int32_t widthPlus3, int32_t posR) {
  StoreLittleEndian32(mem + kOutputPositionAddress, uint32_t(size));
  if (size >= kMaxCopyingSize || posR < 0 || size <= 0) return;
  uint8_t* out = mem + size;
  const int32_t width = int32_t(uint32_t(widthPlus3) - 3);
  int32_t src = 0;
  for (int32_t c = 0; c < 3; c++) {
    uint32_t prev = 0;
    for (int32_t i = c; i < size; i += 3) {
      uint32_t prediction = prev;
      int32_t up = int32_t(uint32_t(i) - uint32_t(width));
      if (up >= 3) {
        // A width that does not fit the block could point anywhere; the
        // neighbours are read modulo the memory size like every machine access.
        int upper = mem[(uint32_t(size) + uint32_t(up)) & kMemoryMask];
        int upperLeft = mem[(uint32_t(size) + uint32_t(up) - 3) & kMemoryMask];
        int left = int(prev);
        int p = left + upper - upperLeft;
        int pa = Abs(p - left), pb = Abs(p - upper), pc = Abs(p - upperLeft);
        if (pa <= pb && pa <= pc) prediction = uint32_t(left);
        else if (pb <= pc) prediction = uint32_t(upper);
        else prediction = uint32_t(upperLeft);
      }
      prev = (prediction - mem[src++]) & 0xFF;
      out[i] = uint8_t(prev);
    }
  }
  for (int32_t i = posR; i < size - 2; i += 3) {
    uint8_t green = out[i + 1];
    out[i] = uint8_t(out[i] + green);
    out[i + 2] = uint8_t(out[i + 2] + green);
  }
}

// Audio samples per channel: an adaptive linear predictor whose three weights
// follow the smallest of seven error sums, re-chosen every 32 samples.
void RunAudio(uint8_t* mem, int32_t size, int32_t channels) {
  StoreLittleEndian32(mem + kOutputPositionAddress, uint32_t(size));
  if (size >= kMaxCopyingSize) return;
  uint8_t* out = mem + (size > 0 ? size : 0);
  int32_t src = 0;
  for (int32_t c = 0; c < channels && c < size; c++) {
    int prevByte = 0, prevDelta = 0;
    int d1 = 0, d2 = 0, d3 = 0;
    int k1 = 0, k2 = 0, k3 = 0;
    uint32_t dif[7] = {};
    uint32_t n = 0;
    for (int64_t i = c; i < size; i += channels, n++) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      int prediction = ((8 * prevByte + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF;
      int cur = mem[src++];
      int b = (prediction - cur) & 0xFF;
      out[i] = uint8_t(b);
      prevDelta = int8_t(uint8_t(b - prevByte));
      prevByte = b;

      int d = int8_t(uint8_t(cur)) * 8;
      dif[0] += uint32_t(Abs(d));
      dif[1] += uint32_t(Abs(d - d1));
      dif[2] += uint32_t(Abs(d + d1));
      dif[3] += uint32_t(Abs(d - d2));
      dif[4] += uint32_t(Abs(d + d2));
      dif[5] += uint32_t(Abs(d - d3));
      dif[6] += uint32_t(Abs(d + d3));

      if ((n & 31) == 0) {
        int best = 0;
        for (int j = 1; j < 7; j++)
          if (dif[j] < dif[best]) best = j;
        std::memset(dif, 0, sizeof(dif));
        switch (best) {
          case 1: if (k1 >= -16) k1--; break;
          case 2: if (k1 < 16) k1++; break;
          case 3: if (k2 >= -16) k2--; break;
          case 4: if (k2 < 16) k2++; break;
          case 5: if (k3 >= -16) k3--; break;
          case 6: if (k3 < 16) k3++; break;
          default: break;
        }
      }
    }
  }
}

// Text whose upper-case letters were escaped as 2 followed by the lower-case
// letter (and 2 itself as 2, 2).
void RunUpcase(uint8_t* mem, int32_t size) {
  if (size >= kMaxCopyingSize) return;
  int32_t src = 0, dst = size;
  while (src < size) {
    uint8_t c = mem[src++];
    if (c == 2) {
      c = mem[src++];
      if (c != 2) c = uint8_t(c - 32);
    }
    mem[dst++] = c;
  }
  StoreLittleEndian32(mem + kOutputLengthAddress, uint32_t(dst - size));
  StoreLittleEndian32(mem + kOutputPositionAddress, uint32_t(size));
}

}  // namespace

StandardFilterKind RecognizeStandardFilter(const uint8_t* bytecode, size_t length) {
  bool crcKnown = false;
  uint32_t crc = 0;
  for (const StandardFilterSignature& row : StandardFilterSignatures) {
    if (row.length != length) continue;
    if (!crcKnown) {
      crc = ~Crc32(0xFFFFFFFFu, bytecode, length);
      crcKnown = true;
    }
    if (row.crc == crc) return row.kind;
  }
  return StandardFilterKind::NONE;
}

void RunStandardFilter(StandardFilterKind kind, uint8_t* memory, const uint32_t* registers) {
  const int32_t size = int32_t(registers[4]);
  switch (kind) {
    case StandardFilterKind::E8:
      RunE8(memory, size, registers[6], false);
      break;
    case StandardFilterKind::E8E9:
      RunE8(memory, size, registers[6], true);
      break;
    case StandardFilterKind::ITANIUM:
      RunItanium(memory, size, registers[6]);
      break;
    case StandardFilterKind::DELTA:
      RunDelta(memory, size, int32_t(registers[0]));
      break;
    case StandardFilterKind::RGB:
      RunRgb(memory, size, int32_t(registers[0]), int32_t(registers[1]));
      break;
    case StandardFilterKind::AUDIO:
      RunAudio(memory, size, int32_t(registers[0]));
      break;
    case StandardFilterKind::UPCASE:
      RunUpcase(memory, size);
      break;
    default:
      break;
  }
}
