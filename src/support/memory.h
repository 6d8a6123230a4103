#pragma once
// Heap memory of the module. Every allocation of the module goes through these;
// a failed allocation returns null and the caller reports it (OutOfMemory, whose
// report the error layer installs at start-up: "Not enough memory" and exit code
// 8). Nothing here throws.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

void* MemAlloc(size_t size);
// A block whose bytes are all zero. Large blocks come as fresh pages from the
// system, already zero, so none of it is touched before it is used.
void* MemAllocZeroed(size_t size);
void MemFree(void* block);
void* MemRealloc(void* block, size_t size);

// Overwrites memory with zeros in a way the compiler may not drop (passwords, keys).
void SecureWipe(void* data, size_t size);

// What a failed allocation ends in. The error layer installs its report at
// start-up (InstallErrorReporting); a process without one aborts.
using OutOfMemoryHook = void (*)();
void SetOutOfMemoryHook(OutOfMemoryHook hook);
[[noreturn]] void OutOfMemory();

// Allocate or end the process with the out-of-memory exit.
void* MemAllocOrDie(size_t size);
void* MemAllocZeroedOrDie(size_t size);

// Creates and destroys single objects on the module heap (no exceptions, no
// global operator new): a failed allocation is the out-of-memory exit.
template <class T, class... Args>
T* NewObject(Args&&... args) {
  void* p = MemAllocOrDie(sizeof(T));
  return new (p) T(static_cast<Args&&>(args)...);
}
template <class T>
void DeleteObject(T* object) {
  if (object == nullptr) return;
  object->~T();
  MemFree(object);
}

// Owns a heap block of `count` elements of a trivially copyable type; frees it
// when destroyed.
template <class T>
class HeapBuffer {
 public:
  HeapBuffer() = default;
  explicit HeapBuffer(size_t count) { Allocate(count); }
  ~HeapBuffer() { Free(); }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;

  // Allocates or ends the process with the out-of-memory exit.
  void Allocate(size_t count) {
    Free();
    data_ = static_cast<T*>(MemAllocOrDie(count * sizeof(T) + (count == 0)));
    count_ = count;
  }
  // As Allocate, with every element zero.
  void AllocateZeroed(size_t count) {
    Free();
    data_ = static_cast<T*>(MemAllocZeroedOrDie(count * sizeof(T) + (count == 0)));
    count_ = count;
  }
  // Allocates; returns false (and holds nothing) when memory is short.
  bool TryAllocate(size_t count) {
    Free();
    data_ = static_cast<T*>(MemAlloc(count * sizeof(T) + (count == 0)));
    count_ = data_ ? count : 0;
    return data_ != nullptr;
  }
  void Free() {
    MemFree(data_);
    data_ = nullptr;
    count_ = 0;
  }
  T* get() const { return data_; }
  size_t size() const { return count_; }
  T& operator[](size_t i) const { return data_[i]; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  T* data_ = nullptr;
  size_t count_ = 0;
};
