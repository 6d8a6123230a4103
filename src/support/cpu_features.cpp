#include "support/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>

bool ProcessorHasCarrylessMultiply() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & bit_PCLMUL) != 0 && (edx & bit_SSE2) != 0;
}

bool ProcessorHasWideCarrylessMultiply() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!ProcessorHasCarrylessMultiply() || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  // The 32-byte registers are usable only where the system saves them on a
  // task switch: it says so by setting OSXSAVE and the SSE and AVX state bits
  // in XCR0.
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  unsigned xcr0Low = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  if ((xcr0Low & 6) != 6) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & bit_AVX2) != 0 && (ecx & bit_VPCLMULQDQ) != 0;
}

bool ProcessorHasAesInstructions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & bit_AES) != 0 && (edx & bit_SSE2) != 0;
}

#else

bool ProcessorHasCarrylessMultiply() { return false; }
bool ProcessorHasWideCarrylessMultiply() { return false; }
bool ProcessorHasAesInstructions() { return false; }

#endif
