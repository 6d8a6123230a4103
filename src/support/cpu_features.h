#pragma once
// What the processor offers beyond the baseline instruction set, asked once per
// feature with CPUID (x86 and x86-64; every other processor answers false). The
// vector code that uses a feature carries its own target attribute, so nothing
// else in the module is built for those instructions.
#include <cstdint>

// PCLMULQDQ with SSE2: the CRC-32 folding on 16-byte registers.
bool ProcessorHasCarrylessMultiply();
// VPCLMULQDQ with AVX2, and a system that keeps the 32-byte registers: the
// CRC-32 folding on 32-byte registers.
bool ProcessorHasWideCarrylessMultiply();
// AES-NI with SSE2: CBC decryption with the AES instructions.
bool ProcessorHasAesInstructions();

// 32-bit Windows calls back into the module (dialog procedures, where extraction
// runs) with a stack aligned to 4 bytes only, while the compiler keeps 16-byte
// values there and folds them into instructions that fault when misaligned.
// Vector functions that may run there realign their own frame with this.
#if defined(__i386__)
#define ZENDOR_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define ZENDOR_REALIGN_STACK
#endif
