#include "support/memory.h"

#include <gtest/gtest.h>

#include <cstring>

// A zeroed buffer is zero even where the allocator hands back a block it has
// just had dirty, small (reused from the heap) and large (fresh pages).
TEST(HeapBuffer, AllocateZeroedGivesZerosInReusedBlocks) {
  for (size_t count : {size_t(0), size_t(100), size_t(4096), size_t(1) << 22}) {
    HeapBuffer<uint8_t> buffer;
    buffer.Allocate(count);
    std::memset(buffer.get(), 0xA5, count);
    buffer.AllocateZeroed(count);
    ASSERT_EQ(buffer.size(), count);
    size_t nonZero = 0;
    for (size_t i = 0; i < count; i++) nonZero += buffer.get()[i] != 0;
    EXPECT_EQ(nonZero, 0u) << count;
  }
}
