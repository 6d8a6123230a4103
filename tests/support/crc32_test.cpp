#include "support/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

TEST(Crc32, TableAndCheckValue) {
  InitCrc32Table();
  EXPECT_EQ(Crc32Table[0], 0u);
  EXPECT_EQ(Crc32Table[1], 0x77073096u);
  const char* check = "123456789";
  EXPECT_EQ(~Crc32(0xFFFFFFFFu, check, std::strlen(check)), 0xCBF43926u);
  EXPECT_EQ(Crc32(0x12345678u, check, 0), 0x12345678u);
}

// The block loop must equal the byte-by-byte definition for every alignment,
// length and split into successive calls.
TEST(Crc32, PiecesAndAlignmentsMatchBytewise) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(1000);
  for (auto& b : data) b = uint8_t(random());
  for (size_t offset = 0; offset < 9; offset++)
    for (size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 100, 991}) {
      uint32_t expected = 0xFFFFFFFFu;
      for (size_t i = 0; i < length; i++) expected = Crc32Table[(expected ^ data[offset + i]) & 0xFF] ^ (expected >> 8);
      EXPECT_EQ(Crc32(0xFFFFFFFFu, data.data() + offset, length), expected) << offset << " " << length;
      size_t cut = length / 3;
      uint32_t pieces = Crc32(0xFFFFFFFFu, data.data() + offset, cut);
      pieces = Crc32(pieces, data.data() + offset + cut, length - cut);
      EXPECT_EQ(pieces, expected);
    }
}
