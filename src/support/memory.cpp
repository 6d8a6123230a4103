#include "support/memory.h"

#include <cstdlib>

#include "errors/error_state.h"

void* MemAlloc(size_t size) { return std::malloc(size); }

void* MemAllocZeroed(size_t size) { return std::calloc(1, size); }

void MemFree(void* block) { std::free(block); }

void* MemRealloc(void* block, size_t size) { return std::realloc(block, size); }

void SecureWipe(void* data, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  while (size-- > 0) *p++ = 0;
}

void* MemAllocOrDie(size_t size) {
  void* p = MemAlloc(size);
  if (p == nullptr) ReportMemoryError();
  return p;
}

void* MemAllocZeroedOrDie(size_t size) {
  void* p = MemAllocZeroed(size);
  if (p == nullptr) ReportMemoryError();
  return p;
}
