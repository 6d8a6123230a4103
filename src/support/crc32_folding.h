#pragma once
// CRC-32 by carry-less multiplication (x86 and x86-64): the data is folded 64
// bytes at a time with PCLMULQDQ (128 with VPCLMULQDQ) and reduced to the
// 32-bit register at the end.
// The functions carry their own target attributes, so nothing else in the module
// is built for those instructions; call the folding only when
// ProcessorHasCarrylessMultiply() (support/cpu_features.h) says so.
#include <cstddef>
#include <cstdint>

#include "support/cpu_features.h"

// The folding needs four 16-byte blocks to start with; below that the table
// path is faster anyway.
constexpr size_t kCrc32FoldMinimum = 64;
constexpr size_t kCrc32FoldBlock = 16;

// Advances `crc` over `size` bytes exactly as Crc32 does. `size` must be a
// multiple of kCrc32FoldBlock and at least kCrc32FoldMinimum; `data` needs no
// particular alignment.
uint32_t Crc32WithCarrylessMultiply(uint32_t crc, const uint8_t* data, size_t size);

// The same folding on 32-byte registers (VPCLMULQDQ with AVX2), 128 bytes at a
// time: about twice as fast where the processor has it, and the system keeps
// those registers (ProcessorHasWideCarrylessMultiply()).
constexpr size_t kCrc32WideFoldMinimum = 128;
// As Crc32WithCarrylessMultiply, for sizes of at least kCrc32WideFoldMinimum.
uint32_t Crc32WithWideCarrylessMultiply(uint32_t crc, const uint8_t* data, size_t size);
