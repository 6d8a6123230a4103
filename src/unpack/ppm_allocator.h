#pragma once
// The memory of the PPM model: one heap of 1 to 256 MiB carved into 12-byte
// units. The text area grows up from the heap start, the units area sits above
// it; contexts are taken from the top of the units area, state arrays from its
// bottom, and freed blocks go to 38 size classes kept as LIFO lists.
//
// The layout is part of the compressed format: the moment the model runs out of
// memory and restarts depends on exactly how blocks are carved, reused and glued
// together. References into the heap are 32-bit byte offsets from its start, so
// the layout is the same on every platform; 0 means "none" (the text area starts
// at 0, and no reference to a context, a state array or a text position after a
// written symbol is ever 0).
#include <bit>
#include <cstdint>
#include <cstring>

class UnitAllocator {
 public:
  static constexpr uint32_t kUnitSize = 12;
  static constexpr int kClassCount = 38;
  static constexpr uint32_t kMaxBlockUnits = 128;
  static constexpr uint32_t kMaxMegabytes = 256;

  // Zeroed bytes kept after the heap end: the last unit can reach up to 8 bytes
  // past it, the free-block gluing reads the stamp of the block behind the top
  // unit, and a damaged stream that makes the model take a stray reference for a
  // context reads at most 256 states (1,536 bytes) past a reference that passed
  // the "not above the heap end" test.
  static constexpr uint32_t kTailBytes = 2048;

  UnitAllocator() = default;
  ~UnitAllocator() { Free(); }
  UnitAllocator(const UnitAllocator&) = delete;
  UnitAllocator& operator=(const UnitAllocator&) = delete;

  // Holds a heap of `megabytes` MiB (1..256), keeping the current heap when it
  // already has that size. A failed allocation is the out-of-memory exit.
  void Start(uint32_t megabytes);
  void Free();
  // The heap size in bytes, 0 while no memory is held.
  uint32_t AllocatedSize() const { return size_; }

  // Empties the heap: every list is emptied, the text area and the units area
  // start afresh.
  void Init();

  // Each returns the offset of the block, or 0 when memory has run out. The
  // common case of a context (the untouched middle, a free list) is inline:
  // the model takes one for nearly every symbol it learns.
  uint32_t AllocContext() {
    if (highUnit_ != lowUnit_) {
      highUnit_ -= kUnitSize;
      return highUnit_;
    }
    if (freeLists_[0] != 0) return Pop(0);
    return AllocUnitsSlow(0);
  }
  uint32_t AllocUnits(uint32_t units);
  // A block of `units` units that must hold one unit more.
  uint32_t GrowUnits(uint32_t block, uint32_t units);
  // A block of `oldUnits` units of which only `newUnits` are still needed.
  uint32_t ShrinkUnits(uint32_t block, uint32_t oldUnits, uint32_t newUnits);
  void FreeUnits(uint32_t block, uint32_t units) { Push(block, sizeClasses.unitsToIndex[units - 1]); }

  uint8_t* Base() const { return heap_; }

  // Size classes: indexToUnits[i] units per block of class i, and the smallest
  // class holding n units at unitsToIndex[n - 1].
  struct SizeClasses {
    uint8_t indexToUnits[kClassCount];
    uint8_t unitsToIndex[kMaxBlockUnits];
  };
  static const SizeClasses sizeClasses;

  uint32_t textPos = 0;     // next free byte of the text area
  uint32_t unitsStart = 0;  // start of the units area; the text area ends here
  uint32_t heapEnd = 0;     // references above this are never valid

 private:
  uint32_t ReadWord(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, heap_ + at, 4);
    return v;
  }
  void WriteWord(uint32_t at, uint32_t v) { std::memcpy(heap_ + at, &v, 4); }
  uint16_t ReadHalf(uint32_t at) const {
    uint16_t v;
    std::memcpy(&v, heap_ + at, 2);
    return v;
  }
  void WriteHalf(uint32_t at, uint16_t v) { std::memcpy(heap_ + at, &v, 2); }

  void Push(uint32_t block, int sizeClass) {
    WriteWord(block, freeLists_[sizeClass]);
    freeLists_[sizeClass] = block;
    nonEmptyLists_ |= uint64_t(1) << sizeClass;
  }
  uint32_t Pop(int sizeClass) {
    uint32_t block = freeLists_[sizeClass];
    uint32_t next = ReadWord(block);
    freeLists_[sizeClass] = next;
    if (next == 0) nonEmptyLists_ &= ~(uint64_t(1) << sizeClass);
    return block;
  }
  // The smallest class above sizeClass with a free block, or kClassCount.
  int NextNonEmptyClass(int sizeClass) const {
    uint64_t above = nonEmptyLists_ & (~uint64_t(0) << (sizeClass + 1));
    if (above == 0) return kClassCount;
    // In two halves: a 64-bit count on 32-bit Windows is a runtime helper
    // that brings its own unwind table (512 bytes of the module).
    uint32_t low = uint32_t(above);
    return low != 0 ? std::countr_zero(low) : 32 + std::countr_zero(uint32_t(above >> 32));
  }

  uint32_t AllocUnitsSlow(int sizeClass);
  void SplitBlock(uint32_t block, int oldClass, int newClass);
  void FileBlock(uint32_t block, uint32_t units);
  void MergeFreeBlocks();

  uint8_t* heap_ = nullptr;
  uint32_t size_ = 0;
  uint32_t lowUnit_ = 0;   // bottom of the untouched middle of the units area
  uint32_t highUnit_ = 0;  // top of it
  uint32_t freeLists_[kClassCount] = {};
  // Bit i set while free list i holds a block: once the middle of the units
  // area is used up, nearly every allocation looks for the next larger class
  // with a free block, and a scan of 38 lists per symbol showed in profiles.
  uint64_t nonEmptyLists_ = 0;
  uint8_t glueCount_ = 0;
};
