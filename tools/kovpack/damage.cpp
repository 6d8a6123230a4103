/*
 * Edits an in-memory volume at the positions that a BlockRecord gives (offset, headerSize,
 * dataSize, type). Most functions either XOR or overwrite bytes and leave the CRC stale, so the
 * reader's header check fails. SetFileCrc and ResealHeader write a fresh CRC instead, so only the
 * check meant to fail does. HeaderOf bounds-checks each header before it is edited.
 */
#include "kovpack/damage.h"

#include <stdexcept>

namespace kovpack::damage {

namespace {

std::span<uint8_t> HeaderOf(Bytes& volume, const BlockRecord& block) {
  // The check throws instead of returning a span that runs past the end of a cut volume.
  if (block.offset + block.headerSize > volume.size()) throw std::out_of_range("block lies beyond the volume");
  return std::span<uint8_t>(volume).subspan(block.offset, block.headerSize);
}

}  // namespace

void ChangeHeaderByte(Bytes& volume, const BlockRecord& block, size_t offsetInHeader, uint8_t mask) {
  std::span<uint8_t> header = HeaderOf(volume, block);
  if (offsetInHeader >= header.size()) throw std::out_of_range("offset beyond the header");
  // XOR with the same mask a second time restores the byte.
  header[offsetInHeader] ^= mask;
}

void ChangeDataByte(Bytes& volume, const BlockRecord& block, uint64_t index, uint8_t mask) {
  if (index >= block.dataSize) throw std::out_of_range("offset beyond the data area");
  // at() also throws when the data area was cut off the volume.
  volume.at(block.offset + block.headerSize + index) ^= mask;
}

void SetFileCrc(Bytes& volume, const BlockRecord& block, uint32_t crc) {
  if (block.type != FILE_BLOCK && block.type != SERVICE_BLOCK) throw std::invalid_argument("not a file or service block");
  std::span<uint8_t> header = HeaderOf(volume, block);
  // Offset 16 is fileCrc: 7 common bytes, then packSize 4, unpSize 4 and hostOs 1.
  for (int i = 0; i < 4; i++) header[16 + i] = uint8_t(crc >> (8 * i));
  ResealHeader(volume, block);
}

void SetHeadSize(Bytes& volume, const BlockRecord& block, uint16_t headSize) {
  std::span<uint8_t> header = HeaderOf(volume, block);
  header[5] = uint8_t(headSize);
  header[6] = uint8_t(headSize >> 8);
}

void ResealHeader(Bytes& volume, const BlockRecord& block) {
  std::span<uint8_t> header = HeaderOf(volume, block);
  // The range always runs from 2 to headerSize, so a header first sealed over a shorter range gets
  // a different CRC here.
  uint16_t crc = HeaderCrc(header, header.size());
  header[0] = uint8_t(crc);
  header[1] = uint8_t(crc >> 8);
}

void CutAt(Bytes& volume, uint64_t length) {
  if (length > volume.size()) throw std::out_of_range("cut beyond the end");
  volume.resize(length);
}

void InsertAt(Bytes& volume, uint64_t offset, std::span<const uint8_t> bytes) {
  if (offset > volume.size()) throw std::out_of_range("insert beyond the end");
  volume.insert(volume.begin() + std::ptrdiff_t(offset), bytes.begin(), bytes.end());
}

Bytes UnknownBlock(uint8_t type, uint32_t dataSize) {
  RawBlockHeader raw;
  raw.type = type;
  // With LONG_BLOCK set, the 4-byte size is written even for a dataSize of 0.
  raw.flags = LONG_BLOCK;
  raw.dataSize = dataSize;
  Bytes block = EncodeRawBlockHeader(raw);
  // Byte i holds the low byte of i; for example, byte 257 holds 1.
  for (uint32_t i = 0; i < dataSize; i++) block.push_back(uint8_t(i));
  return block;
}

}  // namespace kovpack::damage
