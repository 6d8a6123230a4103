#pragma once
// Small files of the kinds the packer's filters are for, made up for tests:
// x86-64 code in a portable executable or an ELF file, PCM audio, a 24-bit
// bitmap, a table of records; and text and random bytes, which no filter helps.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace filter_samples {

// Little-endian fields.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v);
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v);
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v);

// x86-64-like code: calls from everywhere to a few targets, and filler.
std::vector<uint8_t> Code(size_t size, uint32_t seed);
// x86-64-like code that reaches its data relative to the instruction pointer:
// lea, mov and indirect calls with RIP-relative operands to a few variables,
// direct calls, and filler.
std::vector<uint8_t> RipRelativeCode(size_t size, uint32_t seed);
// A portable executable for x86-64: the code at 0x400, then a data section.
std::vector<uint8_t> PortableExecutable(const std::vector<uint8_t>& code, size_t dataSize);
// A 64-bit ELF file for x86-64: the code at 0x40 as its executable section.
std::vector<uint8_t> Elf(const std::vector<uint8_t>& code);
// 16-bit stereo PCM WAVE: slow sine waves; the samples start at 44.
std::vector<uint8_t> Wave(size_t frames);
// A 24-bit bitmap with smooth colours; the pixels start at 54.
std::vector<uint8_t> Bitmap(int width, int height);
// Records of 6 bytes with slowly growing fields.
std::vector<uint8_t> Table(size_t records);
std::vector<uint8_t> Random(size_t size);
std::vector<uint8_t> Text(size_t size);

}  // namespace filter_samples
