// The unit allocator's layout decides when the model runs out of memory, so the
// places where blocks are carved, reused, split and glued are checked exactly.
#include "unpack/ppm_allocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32_t kUnit = UnitAllocator::kUnitSize;

// A 1 MiB heap: the units area is 12 * (1 MiB / 8 / 12 * 7) = 917,448 bytes at
// the top, so it starts at 131,128 and ends at 1 MiB.
constexpr uint32_t kUnitsStart = 131128;
constexpr uint32_t kHeapTop = 1u << 20;

class UnitAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    allocator.Start(1);
    allocator.Init();
    // Blocks in use never start with the free stamp; zeros stand in for their contents.
    std::memset(allocator.Base(), 0, kHeapTop);
  }
  // Takes every unit of the untouched middle of the units area, of which
  // `unitsTaken` are already in use, as a context; returns the lowest one.
  uint32_t ExhaustMiddle(uint32_t unitsTaken = 0) {
    uint32_t last = 0;
    for (uint32_t i = unitsTaken; i < (kHeapTop - kUnitsStart) / kUnit; i++) last = allocator.AllocContext();
    return last;
  }
  UnitAllocator allocator;
};

TEST_F(UnitAllocatorTest, ContextsComeFromTheTopArraysFromTheBottom) {
  EXPECT_EQ(allocator.AllocatedSize(), kHeapTop);
  EXPECT_EQ(allocator.unitsStart, kUnitsStart);
  EXPECT_EQ(allocator.heapEnd, kHeapTop / kUnit * kUnit);
  EXPECT_EQ(allocator.AllocContext(), kHeapTop - kUnit);
  EXPECT_EQ(allocator.AllocContext(), kHeapTop - 2 * kUnit);
  EXPECT_EQ(allocator.AllocUnits(128), kUnitsStart);
  // Five units take a block of the six-unit class.
  EXPECT_EQ(allocator.AllocUnits(5), kUnitsStart + 128 * kUnit);
  EXPECT_EQ(allocator.AllocUnits(1), kUnitsStart + 134 * kUnit);
}

TEST_F(UnitAllocatorTest, FreedBlocksAreReusedLastInFirstOut) {
  uint32_t a = allocator.AllocUnits(2);
  uint32_t b = allocator.AllocUnits(2);
  allocator.FreeUnits(a, 2);
  allocator.FreeUnits(b, 2);
  EXPECT_EQ(allocator.AllocUnits(2), b);
  EXPECT_EQ(allocator.AllocUnits(2), a);
  EXPECT_EQ(allocator.AllocUnits(2), b + 2 * kUnit);
}

TEST_F(UnitAllocatorTest, GrowAndShrinkMoveOnlyAcrossClasses) {
  uint32_t block = allocator.AllocUnits(5);
  EXPECT_EQ(allocator.GrowUnits(block, 5), block);  // 6 units fit in the same class
  uint32_t pair = allocator.AllocUnits(2);
  uint32_t grown = allocator.GrowUnits(pair, 2);
  EXPECT_NE(grown, pair);
  EXPECT_EQ(allocator.AllocUnits(2), pair);  // the old block went back to its class

  uint32_t twelve = allocator.AllocUnits(12);
  uint32_t single = allocator.AllocUnits(1);
  allocator.FreeUnits(single, 1);
  // A free block of the smaller class is taken, the old one filed.
  EXPECT_EQ(allocator.ShrinkUnits(twelve, 12, 1), single);
  EXPECT_EQ(allocator.AllocUnits(12), twelve);
}

TEST_F(UnitAllocatorTest, LargerFreeBlockIsSplitAndItsRestFiled) {
  uint32_t twelve = allocator.AllocUnits(12);
  ExhaustMiddle(12);
  allocator.FreeUnits(twelve, 12);
  // One unit is cut from the front; the other 11 go to the 10-unit and the
  // 1-unit classes, in that order.
  EXPECT_EQ(allocator.AllocUnits(1), twelve);
  EXPECT_EQ(allocator.AllocUnits(1), twelve + 11 * kUnit);
  EXPECT_EQ(allocator.AllocUnits(10), twelve + kUnit);
}

TEST_F(UnitAllocatorTest, NeighbouringFreeBlocksAreGluedWhenMemoryRunsShort) {
  uint32_t lowest = ExhaustMiddle();
  // Three single units side by side, freed out of order.
  allocator.FreeUnits(lowest + kUnit, 1);
  allocator.FreeUnits(lowest, 1);
  allocator.FreeUnits(lowest + 2 * kUnit, 1);
  EXPECT_EQ(allocator.AllocUnits(3), lowest);
}

TEST_F(UnitAllocatorTest, GluedBlockWithoutItsOwnClassIsFiledInTwo) {
  uint32_t lowest = ExhaustMiddle();
  for (uint32_t i = 0; i < 5; i++) allocator.FreeUnits(lowest + i * kUnit, 1);
  // Five units: the last one goes to the 1-unit class, the first four to theirs.
  EXPECT_EQ(allocator.AllocUnits(4), lowest);
  EXPECT_EQ(allocator.AllocUnits(1), lowest + 4 * kUnit);
}

TEST_F(UnitAllocatorTest, UnitsAreaGrowsIntoTheTextAreaUntilItMeetsTheText) {
  ExhaustMiddle();
  EXPECT_EQ(allocator.AllocUnits(2), kUnitsStart - 2 * kUnit);
  EXPECT_EQ(allocator.unitsStart, kUnitsStart - 2 * kUnit);
  EXPECT_EQ(allocator.AllocContext(), kUnitsStart - 3 * kUnit);
  // The gap to the text must stay larger than the block.
  allocator.textPos = allocator.unitsStart - 2 * kUnit;
  EXPECT_EQ(allocator.AllocUnits(2), 0u);
  allocator.textPos = allocator.unitsStart - 2 * kUnit - 1;
  EXPECT_EQ(allocator.AllocUnits(2), kUnitsStart - 5 * kUnit);
}

TEST_F(UnitAllocatorTest, SameSizeKeepsTheHeapAndInitEmptiesIt) {
  uint8_t* heap = allocator.Base();
  allocator.AllocUnits(3);
  allocator.Start(1);
  EXPECT_EQ(allocator.Base(), heap);
  allocator.Init();
  EXPECT_EQ(allocator.AllocUnits(3), kUnitsStart);
  allocator.Start(2);
  EXPECT_EQ(allocator.AllocatedSize(), 2u << 20);
  allocator.Free();
  EXPECT_EQ(allocator.AllocatedSize(), 0u);
}

}  // namespace
