#pragma once
// Canonical Huffman tables of the LZ decoder. Codes are assigned in order of
// length and, within a length, of symbol value; a table is described by the
// exclusive upper bound of each length's codes in the 16-bit code space (limits)
// and the index of each length's first symbol in the sorted list (firstPos).
//
// Tables built from inconsistent lengths (over- or under-subscribed) are not
// rejected: they decode by the same arithmetic, which never leaves the table.
//
// Decoding is sped up by a lookup over the next kQuickBits bits: an entry holds
// the symbol and its length whenever every 16-bit value with that prefix decodes
// to the same length of at most kQuickBits; otherwise it holds the smallest
// length the prefix can have, where the search over the limits starts.
#include <cstdint>

#include "unpack/bit_reader.h"

constexpr int kMaxHuffmanSymbols = 299;

struct HuffmanTable {
  static constexpr int kQuickBits = 10;

  uint32_t symbolCount;
  uint32_t limits[16];
  uint32_t firstPos[16];
  uint16_t symbols[kMaxHuffmanSymbols];
  // (symbol << 4) | length, or (first length to try << 4) with length 0.
  uint16_t quick[1 << kQuickBits];

  // All fields zero: such a table decodes symbol 0 with 15 bits.
  void Clear();
};

// Builds the table from `count` code lengths (count at most kMaxHuffmanSymbols).
void BuildHuffmanTable(const uint8_t* lengths, int count, HuffmanTable* table);

// The code length of the 16-bit value v (lowest bit already cleared) and its
// symbol, by the limits; `firstLength` is where the search may start.
int FindCodeLength(const HuffmanTable& table, uint32_t v, int firstLength);
uint32_t SymbolOfCode(const HuffmanTable& table, uint32_t v, int length);

inline uint32_t DecodeSymbol(BitReader& reader, const HuffmanTable& table) {
  uint32_t v = reader.PeekBits() & 0xFFFE;
  uint32_t entry = table.quick[v >> (16 - HuffmanTable::kQuickBits)];
  uint32_t length = entry & 15;
  if (length != 0) {
    reader.SkipBits(int32_t(length));
    return entry >> 4;
  }
  int k = FindCodeLength(table, v, int(entry >> 4));
  reader.SkipBits(k);
  return SymbolOfCode(table, v, k);
}
