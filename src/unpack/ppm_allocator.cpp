#include "unpack/ppm_allocator.h"

#include "platform/platform.h"
#include "support/memory.h"

namespace {

// 1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24, then 28 to 128 in steps of 4.
constexpr UnitAllocator::SizeClasses MakeSizeClasses() {
  UnitAllocator::SizeClasses t{};
  int units = 1;
  for (int i = 0; i < UnitAllocator::kClassCount; i++) {
    t.indexToUnits[i] = static_cast<uint8_t>(units);
    units += i < 3 ? 1 : i < 7 ? 2 : i < 11 ? 3 : 4;
  }
  int sizeClass = 0;
  for (int n = 1; n <= static_cast<int>(UnitAllocator::kMaxBlockUnits); n++) {
    if (t.indexToUnits[sizeClass] < n) sizeClass++;
    t.unitsToIndex[n - 1] = static_cast<uint8_t>(sizeClass);
  }
  return t;
}

constexpr UnitAllocator::SizeClasses kSizeClasses = MakeSizeClasses();
static_assert(kSizeClasses.indexToUnits[11] == 24 && kSizeClasses.indexToUnits[12] == 28);
static_assert(kSizeClasses.indexToUnits[UnitAllocator::kClassCount - 1] == 128);
static_assert(kSizeClasses.unitsToIndex[4] == 4 && kSizeClasses.unitsToIndex[5] == 4);
static_assert(kSizeClasses.unitsToIndex[6] == 5 && kSizeClasses.unitsToIndex[127] == 37);

// Gluing marks every free block with this stamp in its first two bytes. No used
// block starts with it: a context starts with its state count (1..256), a state
// array with a symbol and a frequency, and frequencies stay far below 255.
constexpr uint16_t kFreeStamp = 0xFFFF;

// While gluing, a free block holds: the stamp, its unit count (16-bit), and the
// next and previous blocks of the glue list.
constexpr uint32_t kGlueUnits = 2;
constexpr uint32_t kGlueNext = 4;
constexpr uint32_t kGluePrev = 8;

uint32_t UnitBytes(uint32_t units) { return units * UnitAllocator::kUnitSize; }

}  // namespace

const UnitAllocator::SizeClasses UnitAllocator::sizeClasses = kSizeClasses;

void UnitAllocator::Start(uint32_t megabytes) {
  uint32_t size = megabytes << 20;
  if (heap_ != nullptr && size_ == size) return;
  Free();
  uint32_t unitBytes = size / kUnitSize * kUnitSize;
  heap_ = static_cast<uint8_t*>(MemAlloc(size_t(unitBytes) + kTailBytes));
  if (heap_ == nullptr) OutOfMemory();
  // The model writes all over its heap as it grows: large pages spare it most
  // of its page faults (about 0.2 s for 32 MiB here, a third of the decoding
  // time of a 4 MB text).
  platform::AdviseLargePages(heap_, unitBytes);
  // The heap itself needs no clearing (the model reads only what it wrote);
  // the tail must never look like a free block.
  std::memset(heap_ + unitBytes, 0, kTailBytes);
  size_ = size;
  heapEnd = unitBytes;
}

void UnitAllocator::Free() {
  MemFree(heap_);
  heap_ = nullptr;
  size_ = 0;
  heapEnd = 0;
  textPos = unitsStart = lowUnit_ = highUnit_ = 0;
}

void UnitAllocator::Init() {
  for (uint32_t& list : freeLists_) list = 0;
  nonEmptyLists_ = 0;
  textPos = 0;
  // Seven eighths of the heap, in whole units, for the units area.
  uint32_t unitsAreaSize = kUnitSize * (size_ / 8 / kUnitSize * 7);
  unitsStart = lowUnit_ = size_ - unitsAreaSize;
  highUnit_ = lowUnit_ + unitsAreaSize;
  glueCount_ = 0;
}

uint32_t UnitAllocator::AllocUnits(uint32_t units) {
  int sizeClass = sizeClasses.unitsToIndex[units - 1];
  if (freeLists_[sizeClass] != 0) return Pop(sizeClass);
  uint32_t bytes = UnitBytes(sizeClasses.indexToUnits[sizeClass]);
  if (bytes <= highUnit_ - lowUnit_) {
    uint32_t block = lowUnit_;
    lowUnit_ += bytes;
    return block;
  }
  return AllocUnitsSlow(sizeClass);
}

uint32_t UnitAllocator::AllocUnitsSlow(int sizeClass) {
  if (glueCount_ == 0) {
    glueCount_ = 255;
    MergeFreeBlocks();
    if (freeLists_[sizeClass] != 0) return Pop(sizeClass);
  }
  int larger = NextNonEmptyClass(sizeClass);
  if (larger < kClassCount) {
    uint32_t block = Pop(larger);
    SplitBlock(block, larger, sizeClass);
    return block;
  }
  // Nothing free: take the units from the end of the text area.
  glueCount_--;
  uint32_t bytes = UnitBytes(sizeClasses.indexToUnits[sizeClass]);
  if (unitsStart - textPos > bytes) {
    unitsStart -= bytes;
    return unitsStart;
  }
  return 0;
}

// Keeps the first units of a block of class oldClass as a block of class
// newClass and files the rest.
void UnitAllocator::SplitBlock(uint32_t block, int oldClass, int newClass) {
  uint32_t rest = sizeClasses.indexToUnits[oldClass] - sizeClasses.indexToUnits[newClass];
  uint32_t at = block + UnitBytes(sizeClasses.indexToUnits[newClass]);
  int restClass = sizeClasses.unitsToIndex[rest - 1];
  if (sizeClasses.indexToUnits[restClass] != rest) {
    restClass--;
    Push(at, restClass);
    at += UnitBytes(sizeClasses.indexToUnits[restClass]);
    rest -= sizeClasses.indexToUnits[restClass];
  }
  Push(at, sizeClasses.unitsToIndex[rest - 1]);
}

uint32_t UnitAllocator::GrowUnits(uint32_t block, uint32_t units) {
  // A full array of 128 units (256 states) never grows in a sound model.
  if (units >= kMaxBlockUnits) return 0;
  int oldClass = sizeClasses.unitsToIndex[units - 1];
  if (oldClass == sizeClasses.unitsToIndex[units]) return block;
  uint32_t grown = AllocUnits(units + 1);
  if (grown != 0) {
    std::memcpy(heap_ + grown, heap_ + block, UnitBytes(units));
    Push(block, oldClass);
  }
  return grown;
}

uint32_t UnitAllocator::ShrinkUnits(uint32_t block, uint32_t oldUnits, uint32_t newUnits) {
  int oldClass = sizeClasses.unitsToIndex[oldUnits - 1];
  int newClass = sizeClasses.unitsToIndex[newUnits - 1];
  if (oldClass == newClass) return block;
  if (freeLists_[newClass] != 0) {
    uint32_t smaller = Pop(newClass);
    std::memcpy(heap_ + smaller, heap_ + block, UnitBytes(newUnits));
    Push(block, oldClass);
    return smaller;
  }
  SplitBlock(block, oldClass, newClass);
  return block;
}

// Files a glued block of any size: whole blocks of 128 units first, then the
// rest, split in two when no class has exactly its size.
void UnitAllocator::FileBlock(uint32_t block, uint32_t units) {
  for (; units > kMaxBlockUnits; units -= kMaxBlockUnits) {
    Push(block, kClassCount - 1);
    block += UnitBytes(kMaxBlockUnits);
  }
  int sizeClass = sizeClasses.unitsToIndex[units - 1];
  if (sizeClasses.indexToUnits[sizeClass] != units) {
    sizeClass--;
    uint32_t tail = units - sizeClasses.indexToUnits[sizeClass];
    Push(block + UnitBytes(units - tail), static_cast<int>(tail) - 1);
  }
  Push(block, sizeClass);
}

// Joins free blocks that lie next to each other in memory, then files them again.
void UnitAllocator::MergeFreeBlocks() {
  // The untouched middle of the units area must not look like a free block.
  if (lowUnit_ != highUnit_) heap_[lowUnit_] = 0;

  // Gather every free block into one doubly linked list, each at its head.
  uint32_t head = 0;
  for (int sizeClass = 0; sizeClass < kClassCount; sizeClass++) {
    while (freeLists_[sizeClass] != 0) {
      uint32_t block = Pop(sizeClass);
      WriteWord(block + kGlueNext, head);
      WriteWord(block + kGluePrev, 0);
      if (head != 0) WriteWord(head + kGluePrev, block);
      head = block;
      WriteHalf(block, kFreeStamp);
      WriteHalf(block + kGlueUnits, sizeClasses.indexToUnits[sizeClass]);
    }
  }

  // Each block swallows the free blocks directly behind it.
  for (uint32_t block = head; block != 0; block = ReadWord(block + kGlueNext)) {
    for (;;) {
      uint32_t units = ReadHalf(block + kGlueUnits);
      uint32_t behind = block + UnitBytes(units);
      if (ReadHalf(behind) != kFreeStamp) break;
      uint32_t behindUnits = ReadHalf(behind + kGlueUnits);
      if (units + behindUnits >= 0x10000) break;
      uint32_t next = ReadWord(behind + kGlueNext);
      uint32_t prev = ReadWord(behind + kGluePrev);
      if (prev != 0) WriteWord(prev + kGlueNext, next);
      else head = next;
      if (next != 0) WriteWord(next + kGluePrev, prev);
      WriteHalf(block + kGlueUnits, static_cast<uint16_t>(units + behindUnits));
    }
  }

  // File them again, from the head of the list.
  while (head != 0) {
    uint32_t block = head;
    head = ReadWord(block + kGlueNext);
    FileBlock(block, ReadHalf(block + kGlueUnits));
  }
}
