/*
 * Thin wrappers over the C library heap, plus a process-wide hook that OutOfMemory runs before
 * aborting; the OrDie variants turn a null result into that exit, so their callers never see null.
 */
#include "support/memory.h"

#include <cstdlib>

namespace {
OutOfMemoryHook outOfMemoryHook = nullptr;
}

void* MemAlloc(size_t size) { return std::malloc(size); }

void* MemAllocZeroed(size_t size) { return std::calloc(1, size); }

void MemFree(void* block) { std::free(block); }

void* MemRealloc(void* block, size_t size) { return std::realloc(block, size); }

void SecureWipe(void* data, size_t size) {
  // The volatile pointer makes each store observable, so the zeroing stays even when the buffer is
  // freed right after.
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  while (size-- > 0) *p++ = 0;
}

void SetOutOfMemoryHook(OutOfMemoryHook hook) { outOfMemoryHook = hook; }

void OutOfMemory() {
  if (outOfMemoryHook != nullptr) outOfMemoryHook();
  std::abort();  // the hook ends the process; without one nothing can be reported
}

void* MemAllocOrDie(size_t size) {
  void* p = MemAlloc(size);
  if (p == nullptr) OutOfMemory();
  return p;
}

void* MemAllocZeroedOrDie(size_t size) {
  void* p = MemAllocZeroed(size);
  if (p == nullptr) OutOfMemory();
  return p;
}
