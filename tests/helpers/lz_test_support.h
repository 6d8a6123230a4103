#pragma once
// Decoding packed streams in memory, and building LZ streams bit by bit for
// tests that are about exact decoder rules.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/decompressor.h"
#include "unpack/packed_data_io.h"

// A PackedDataIo and a Decompressor that decode from and to memory.
class MemoryDecoder {
 public:
  MemoryDecoder();
  // Decodes one file's stream; the result holds what was written (at most
  // unpackedSize bytes).
  std::vector<uint8_t> Decode(const std::vector<uint8_t>& packed, size_t unpackedSize, bool solid,
                              int version = 29);

  PackedDataIo io;
  Decompressor decoder;
};

// Writes an LZ stream most significant bit first, with table sets given as
// code lengths and symbols coded by the canonical rule (shorter codes first,
// then by symbol value).
class StreamBuilder {
 public:
  void Bits(uint32_t value, int count);
  void AlignToByte();
  // A block header at the next byte boundary with the 404 lengths coded as they
  // are: every length-code symbol gets 5 bits, and each length is one symbol.
  void Tables(const std::vector<uint8_t>& lengths404);
  // A symbol of one of the four tables (0 main, 1 distance, 2 low, 3 repeat length).
  void Symbol(int table, int symbol);
  // Symbol 256 followed by the end-of-file bits; keepTables clears bit 14.
  void EndOfFile(bool keepTables = true);
  std::vector<uint8_t> Finish();

 private:
  std::vector<uint8_t> bytes_;
  uint32_t pending_ = 0;
  int pendingBits_ = 0;
  std::vector<uint8_t> lengths_;
};

// Lengths that give every main symbol 9 bits and every symbol of the other
// tables a code too: a table set under which any token can be written.
std::vector<uint8_t> UniformLengths();
