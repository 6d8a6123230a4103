#pragma once
// The packer's side of the standard filters: the forward transformations whose
// inverse the decoder runs. Each works on one block and returns the bytes to
// compress in its place.
#include <cstdint>
#include <vector>

namespace kovpack {

// x86 code: the 32-bit operand after each 0xE8 (and 0xE9 when `alsoE9`) is made
// absolute; `fileOffset` is the block's position in the file. Returns false (and
// leaves the block unchanged) when the block size is outside what the decoder
// filters (4 to 0x3BFFF bytes).
bool ForwardE8(std::vector<uint8_t>& block, uint32_t fileOffset, bool alsoE9);

// x86-64 code (our own filter, X64CodeBytecode): the 32-bit operand after
// each 0xE8 and 0xE9 as in ForwardE8, and the 32-bit displacement of each
// instruction that addresses memory relative to the next instruction (a
// ModRM byte with mod 00 and r/m 101 after one of the common opcodes, see
// IsRipRelativeOpcode) are made absolute, so that the references to one
// function or variable from all over the code become equal bytes. Opcodes are
// looked for up to 6 bytes before the block's end; the bytes of a converted
// operand are never taken for an opcode. Same sizes as ForwardE8.
bool ForwardX64(std::vector<uint8_t>& block, uint32_t fileOffset);
// The opcodes whose RIP-relative operand the x86-64 filter converts: lea, mov
// (8B, 89, C7), call and jmp through memory (FF), test (F6), movzx (0F B6/B7),
// cmp (3B, 39) and the group-1 instructions with an 8-bit immediate (83).
bool IsRipRelativeOpcode(uint8_t opcode);

// IA-64 code: the 20-bit branch targets of branch slots become absolute.
bool ForwardItanium(std::vector<uint8_t>& block, uint32_t fileOffset);

// Interleaved channels: each channel's bytes as differences, channel after
// channel. Blocks of 0x1E000 bytes or more are not filtered (false).
bool ForwardDelta(std::vector<uint8_t>& block, uint32_t channels);

// 24-bit images of `width` bytes per row (a multiple of 3): green is taken from
// red and blue (starting at `redPosition`), then each component is predicted
// from its neighbours. The record passes R0 = width + 3, R1 = redPosition.
bool ForwardRgb(std::vector<uint8_t>& block, uint32_t width, uint32_t redPosition);

// PCM audio with `channels` interleaved byte channels, adaptive prediction.
bool ForwardAudio(std::vector<uint8_t>& block, uint32_t channels);

// 16-bit little-endian values of `channels` interleaved channels: each value
// after the first `channels` becomes its difference to the value `channels`
// places before it (our own filter, WordDeltaBytecode). The block size must be
// a multiple of 2 × channels, below 0x3C000.
bool ForwardWordDelta(std::vector<uint8_t>& block, uint32_t channels);

}  // namespace kovpack
