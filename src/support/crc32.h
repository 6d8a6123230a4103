#pragma once
// The reflected CRC-32 (polynomial 0xEDB88320) used for block headers, file data,
// packed volume parts, filter recognition and localization keys. The routine only
// advances a running register: callers seed it (normally 0xFFFFFFFF) and compare
// the bitwise inverse of the result.
#include <cstddef>
#include <cstdint>

// Entry i is the register after eight shift steps from i; entry 1 is 0x77073096.
extern uint32_t Crc32Table[256];

void InitCrc32Table();

// Advances `crc` over `size` bytes. No inversion on entry or exit. Builds the
// table on first use, so it may be called at any time. Longer buffers are folded
// with carry-less multiplication where the processor has it (crc32_folding.h);
// the result is the same either way.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

// The table path alone (slicing-by-8), for any processor and any size. The
// table must have been built.
uint32_t Crc32WithTables(uint32_t crc, const void* data, size_t size);
