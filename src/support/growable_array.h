#pragma once
// The module's growable array for trivially copyable elements (bytes, wide
// characters, 32-bit integers, plain records). Growing past the capacity
// reallocates to capacity + capacity/4 + 32 (or the needed count when larger);
// a failed reallocation is the out-of-memory exit.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "support/memory.h"

template <class T>
class GrowableArray {
  static_assert(std::is_trivially_copyable_v<T>, "GrowableArray holds plain data only");

 public:
  GrowableArray() = default;
  explicit GrowableArray(size_t n) { Add(n); }
  ~GrowableArray() { Reset(); }
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;

  // Makes room for n more elements at the end; their contents are undefined.
  void Add(size_t n) {
    count_ += n;
    if (count_ > capacity_) {
      size_t grown = capacity_ + capacity_ / 4 + 32;
      size_t wanted = grown > count_ ? grown : count_;
      T* p = static_cast<T*>(MemRealloc(items_, wanted * sizeof(T)));
      if (p == nullptr) OutOfMemory();
      items_ = p;
      capacity_ = wanted;
    }
  }
  void Push(const T& value) {
    Add(1);
    items_[count_ - 1] = value;
  }
  void Append(const T* values, size_t n) {
    size_t at = count_;
    Add(n);
    if (n > 0) std::memcpy(items_ + at, values, n * sizeof(T));
  }
  // Sets the element count; growing leaves the new elements undefined.
  void Resize(size_t n) {
    if (n > count_) Add(n - count_);
    else count_ = n;
  }
  // Releases the elements.
  void Reset() {
    MemFree(items_);
    items_ = nullptr;
    count_ = capacity_ = 0;
  }
  void Clear() { count_ = 0; }

  T* data() { return items_; }
  const T* data() const { return items_; }
  size_t size() const { return count_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return count_ == 0; }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  T* begin() { return items_; }
  T* end() { return items_ + count_; }

 private:
  T* items_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
};
