#pragma once
// Bytecode for the seven standard filters.
//
// The decoder recognises a standard filter by the length and CRC-32 of its
// bytecode and then runs the transformation natively. We write our own bytecode
// for each: where a program of ours for the machine fits the length, the
// bytecode is that program (ending in `ret`), zero padding, and four free bytes
// after the `ret`; the free bytes are solved for so that the whole bytecode has
// the wanted CRC-32 while its first byte is still the XOR of the others. Both
// the CRC and that XOR are affine over GF(2) in the bits of the free bytes, so a
// 32x32 linear system gives them. Where no program of ours fits, the bytecode
// is a lone `ret` with the same padding and free bytes: it carries just the
// length, the CRC and the check byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "unpack/standard_filters.h"

namespace kovpack {

// The length and CRC-32 that select a standard filter in the decoder.
struct StandardFilterTarget {
  size_t length;
  uint32_t crc;
};
StandardFilterTarget StandardFilterTargetOf(StandardFilterKind kind);

// The source text of our machine program for the filter, or empty when no
// program of ours fits the bytecode length.
std::string StandardFilterSource(StandardFilterKind kind);

// Our program assembled on its own: interpreted by the machine (its length and
// CRC select nothing), it performs the filter's transformation. Empty when
// there is no program for the kind.
std::vector<uint8_t> StandardFilterProgram(StandardFilterKind kind);

// The bytecode the packer writes to select the standard filter.
const std::vector<uint8_t>& StandardFilterBytecode(StandardFilterKind kind);

// Our own filter, which no standard filter covers and the decoder therefore
// interprets: 16-bit little-endian values of R0 interleaved channels, each
// stored as its difference to the value R0 places before it (the first R0
// values of a block as they are), restored in place. Blocks of up to 0x3BFFF
// bytes.
const std::vector<uint8_t>& WordDeltaBytecode();

// Our own filter for x86-64 code (R4 = block size, R6 = file offset): undoes
// ForwardX64 (filter_transforms.h), in place. Blocks of up to 0x3BFFF bytes.
const std::vector<uint8_t>& X64CodeBytecode();

// Pads `program` (bytecode with its check byte) with zeros to `length` bytes
// and sets four bytes after it so that the result has CRC-32 `crc` and a valid
// check byte. The free bytes go as far back as possible. For a given place the
// 32x32 system is singular for a fair share of the paddings, so another value
// of one padding byte, and then other places, are tried: with one byte to spare
// a solution is as good as certain; with none, it may not exist (empty result,
// as when the program leaves no room at all).
std::optional<std::vector<uint8_t>> ForgeFilterBytecode(const std::vector<uint8_t>& program, size_t length,
                                                        uint32_t crc);

}  // namespace kovpack
