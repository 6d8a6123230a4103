#pragma once
// Little-endian appends to a byte vector: the one way headers are put together.
#include <cstdint>
#include <span>
#include <vector>

namespace kovpack {

using Bytes = std::vector<uint8_t>;

inline void PutU8(Bytes& out, uint8_t value) { out.push_back(value); }

inline void PutU16(Bytes& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

inline void PutU32(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

inline void PutBytes(Bytes& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Overwrites two bytes at `offset` (used to fill in a header's CRC and size).
inline void PatchU16(Bytes& out, size_t offset, uint16_t value) {
  out[offset] = uint8_t(value);
  out[offset + 1] = uint8_t(value >> 8);
}

inline void PatchU32(Bytes& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; i++) out[offset + i] = uint8_t(value >> (8 * i));
}

inline uint32_t GetU32(std::span<const uint8_t> bytes, size_t offset) {
  return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
         uint32_t(bytes[offset + 3]) << 24;
}

inline uint16_t GetU16(std::span<const uint8_t> bytes, size_t offset) {
  return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace kovpack
