#pragma once
// Decoding packed streams in memory, and building LZ streams bit by bit for
// tests that are about exact decoder rules.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/decompressor.h"
#include "unpack/memory_stream.h"

// A MemoryStream and a Decompressor: decoding from and to memory.
class MemoryDecoder {
 public:
  MemoryDecoder();
  // Decodes one file's stream; the result holds what was written (at most
  // unpackedSize bytes).
  std::vector<uint8_t> Decode(const std::vector<uint8_t>& packed, size_t unpackedSize, bool solid,
                              int version = 29);

  MemoryStream io;
  Decompressor decoder;
};

// Writes an LZ stream most significant bit first, with table sets given as
// code lengths and symbols coded by the canonical rule (shorter codes first,
// then by symbol value).
class StreamBuilder {
 public:
  void Bits(uint32_t value, int count);
  void AlignToByte();
  // A block header at the next byte boundary: every length-code symbol gets 5
  // bits and each of the 404 lengths is one symbol, coded as it is or, with
  // `previous`, as its change from the previous length modulo 16.
  void Tables(const std::vector<uint8_t>& lengths404, const std::vector<uint8_t>* previous = nullptr);
  // Codes later symbols with these lengths without writing a header (the
  // decoder keeps a table set from an earlier file).
  void UseTables(const std::vector<uint8_t>& lengths404);
  // A symbol of one of the four tables (0 main, 1 distance, 2 low, 3 repeat length).
  void Symbol(int table, int symbol);
  // Symbol 256 followed by the end-of-file bits; keepTables clears bit 14.
  void EndOfFile(bool keepTables = true);
  // Symbol 256 and the bit that announces a new table set.
  void NewTablesMarker();
  std::vector<uint8_t> Finish();

 private:
  std::vector<uint8_t> bytes_;
  uint32_t pending_ = 0;
  int pendingBits_ = 0;
  std::vector<uint8_t> lengths_;
  std::vector<uint32_t> codes_;
};

// Lengths that give every main symbol 9 bits and every symbol of the other
// tables a code too: a table set under which any token can be written.
std::vector<uint8_t> UniformLengths();
