#pragma once
// The Huffman code lengths of an LZ block: building them from symbol counts and
// writing them as a block header.
#include <array>
#include <cstdint>

#include "kovpack/bit_writer.h"
#include "kovpack/lz_tokens.h"

namespace kovpack::lz {

// The 404 code lengths in stream order: main, distance, low distance, repeat length.
using TableLengths = std::array<uint8_t, kAllLengths>;

constexpr int kDistanceOffset = kMainSymbols;
constexpr int kLowOffset = kDistanceOffset + kDistanceSymbols;
constexpr int kRepeatLengthOffset = kLowOffset + kLowSymbols;

// Optimal lengths (at most 15 bits) for the counts; the block-end symbol always
// gets a code, since every block and every file ends with it.
TableLengths BuildTableLengths(const SymbolStats& stats);

// True when every symbol counted in stats has a code in lengths.
bool CoversAll(const TableLengths& lengths, const SymbolStats& stats);

// Bits of the symbols counted in stats under the lengths (extra bits included).
uint64_t CodedBits(const TableLengths& lengths, const SymbolStats& stats);

// Writes an LZ block header at a byte boundary: the block-kind bits, the code
// lengths of the 20-symbol length code and the 404 lengths, either as they are
// or as changes to `previous` (the decoder's lengths of the last table set),
// whichever is shorter. With out == nullptr nothing is written. Returns the bits.
uint64_t WriteTableSet(BitWriter* out, const TableLengths& lengths, const TableLengths& previous);

}  // namespace kovpack::lz
