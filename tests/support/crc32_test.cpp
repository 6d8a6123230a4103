#include "support/crc32.h"
#include "support/crc32_folding.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// The definition one bit at a time, independent of the tables.
uint32_t BitwiseCrc32(uint32_t crc, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; i++) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> data(size);
  for (auto& b : data) b = uint8_t(random());
  return data;
}

// Lengths on both sides of the folding's block (16), start (64) and loop step.
const size_t kFoldBoundaryLengths[] = {0,  1,   15,  16,  17,  48,  63,  64,  65,  79,   80,  81,
                                       95, 127, 128, 129, 143, 191, 192, 193, 255, 256, 257, 1031};
const uint32_t kSeeds[] = {0xFFFFFFFFu, 0, 0x9E3779B9u};

}  // namespace

// Crc32 as callers see it (folding where the processor has it) and the table
// path alone, against the bitwise definition, for every alignment in a 16-byte
// block and lengths around the folding's sizes.
TEST(Crc32, BothPathsMatchBitwiseAtEveryAlignment) {
  InitCrc32Table();
  std::vector<uint8_t> data = RandomBytes(1100, 11);
  for (uint32_t seed : kSeeds)
    for (size_t offset = 0; offset < 16; offset++)
      for (size_t length : kFoldBoundaryLengths) {
        const uint8_t* p = data.data() + offset;
        uint32_t expected = BitwiseCrc32(seed, p, length);
        EXPECT_EQ(Crc32(seed, p, length), expected) << "offset " << offset << " length " << length;
        EXPECT_EQ(Crc32WithTables(seed, p, length), expected) << "offset " << offset << " length " << length;
      }
}

// Each folding called directly, so that a fault in it cannot hide behind the
// dispatch (which sends short tails to the table path and picks one folding).
namespace {
struct Folding {
  const char* name;
  bool available;
  size_t minimum;
  uint32_t (*function)(uint32_t, const uint8_t*, size_t);
};

std::vector<Folding> AvailableFoldings() {
  std::vector<Folding> foldings;
  for (const Folding& folding :
       {Folding{"16-byte registers", ProcessorHasCarrylessMultiply(), kCrc32FoldMinimum, Crc32WithCarrylessMultiply},
        Folding{"32-byte registers", ProcessorHasWideCarrylessMultiply(), kCrc32WideFoldMinimum,
                Crc32WithWideCarrylessMultiply}})
    if (folding.available) foldings.push_back(folding);
  return foldings;
}
}  // namespace

TEST(Crc32, FoldingMatchesBitwiseForEveryFoldableLength) {
  std::vector<Folding> foldings = AvailableFoldings();
  if (foldings.empty()) GTEST_SKIP() << "no carry-less multiplication on this processor";
  std::vector<uint8_t> data = RandomBytes(2048 + 16, 12);
  for (const Folding& folding : foldings)
    for (uint32_t seed : kSeeds)
      for (size_t length = folding.minimum; length <= 2048; length += kCrc32FoldBlock)
        for (size_t offset : {0, 1, 7, 8, 15}) {
          const uint8_t* p = data.data() + offset;
          ASSERT_EQ(folding.function(seed, p, length), BitwiseCrc32(seed, p, length))
              << folding.name << " offset " << offset << " length " << length;
        }
}

// A buffer fed as many pieces of random lengths (short ones taking the table
// path, long ones folded, at every alignment) gives the register of one call.
TEST(Crc32, RandomSplitsMatchOneCall) {
  std::vector<uint8_t> data = RandomBytes(200000, 13);
  uint32_t whole = Crc32(0xFFFFFFFFu, data.data(), data.size());
  EXPECT_EQ(whole, BitwiseCrc32(0xFFFFFFFFu, data.data(), data.size()));
  std::mt19937 random(14);
  for (int round = 0; round < 20; round++) {
    uint32_t crc = 0xFFFFFFFFu;
    size_t maxPiece = round % 2 == 0 ? 100 : 5000;
    for (size_t at = 0; at < data.size();) {
      size_t piece = std::min<size_t>(random() % maxPiece, data.size() - at);
      crc = Crc32(crc, data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(crc, whole) << "round " << round;
  }
}

// Long buffers against the standard CRC-32 values of other implementations, and
// the two paths against each other on data where a wrong constant would show.
TEST(Crc32, LongBuffersAgreeOnBothPaths) {
  std::vector<uint8_t> zeros(1 << 20, 0);
  std::vector<uint8_t> ramp(1 << 20);
  for (size_t i = 0; i < ramp.size(); i++) ramp[i] = uint8_t(i);
  EXPECT_EQ(~Crc32(0xFFFFFFFFu, zeros.data(), zeros.size()), 0xA738EA1Cu);
  EXPECT_EQ(~Crc32(0xFFFFFFFFu, ramp.data(), ramp.size()), 0x04D0E435u);

  std::vector<uint8_t> ones(65536, 0xFF);
  std::vector<uint8_t> random = RandomBytes(3 << 20, 15);
  for (const std::vector<uint8_t>* data : {&zeros, &ramp, &ones, &random})
    for (uint32_t seed : kSeeds) {
      uint32_t tables = Crc32WithTables(seed, data->data(), data->size());
      EXPECT_EQ(Crc32(seed, data->data(), data->size()), tables);
      for (const Folding& folding : AvailableFoldings())
        EXPECT_EQ(folding.function(seed, data->data(), data->size()), tables) << folding.name;
    }
}
