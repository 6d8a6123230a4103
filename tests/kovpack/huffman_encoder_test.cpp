// Code lengths of the packer's Huffman tables: optimal, within the length
// limit, and a complete prefix code.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "kovpack/huffman_encoder.h"

namespace {

uint64_t Cost(const std::vector<uint32_t>& frequencies, const std::vector<uint8_t>& lengths) {
  uint64_t bits = 0;
  for (size_t i = 0; i < frequencies.size(); i++) bits += uint64_t(frequencies[i]) * lengths[i];
  return bits;
}

// Kraft sum in units of 2^-limit.
uint64_t KraftSum(const std::vector<uint8_t>& lengths, int limit) {
  uint64_t sum = 0;
  for (uint8_t length : lengths)
    if (length != 0) sum += uint64_t(1) << (limit - length);
  return sum;
}

// The cheapest lengths within the limit, by trying every assignment.
uint64_t BruteForceCost(const std::vector<uint32_t>& frequencies, int limit) {
  uint64_t best = UINT64_MAX;
  std::vector<uint8_t> lengths(frequencies.size(), 0);
  std::function<void(size_t)> tryFrom = [&](size_t i) {
    if (i == frequencies.size()) {
      if (KraftSum(lengths, limit) <= (uint64_t(1) << limit)) best = std::min(best, Cost(frequencies, lengths));
      return;
    }
    if (frequencies[i] == 0) {
      lengths[i] = 0;
      tryFrom(i + 1);
      return;
    }
    for (int l = 1; l <= limit; l++) {
      lengths[i] = uint8_t(l);
      tryFrom(i + 1);
    }
  };
  tryFrom(0);
  return best;
}

TEST(BuildCodeLengths, OptimalWithinTheLimit) {
  std::mt19937 random(17);
  for (int trial = 0; trial < 60; trial++) {
    size_t n = 2 + random() % 6;
    int limit = 3 + int(random() % 3);
    std::vector<uint32_t> frequencies(n);
    for (auto& f : frequencies) f = random() % 4 == 0 ? 0 : 1 + (random() % 2 ? random() % 10 : random() % 10000);
    if (std::count_if(frequencies.begin(), frequencies.end(), [](uint32_t f) { return f != 0; }) < 2) continue;
    std::vector<uint8_t> lengths = kovpack::BuildCodeLengths(frequencies, limit);
    EXPECT_EQ(Cost(frequencies, lengths), BruteForceCost(frequencies, limit)) << "trial " << trial;
    for (size_t i = 0; i < n; i++) EXPECT_EQ(lengths[i] == 0, frequencies[i] == 0);
  }
}

// Weights growing like Fibonacci numbers would give codes of 30 bits and more.
TEST(BuildCodeLengths, SkewedWeightsStayWithin15BitsAndComplete) {
  std::vector<uint32_t> frequencies(299, 0);
  uint32_t a = 1, b = 1;
  for (size_t i = 0; i < 32; i++) {
    frequencies[i * 9] = a;
    uint32_t c = a + b;
    a = b;
    b = c;
  }
  std::vector<uint8_t> lengths = kovpack::BuildCodeLengths(frequencies, 15);
  EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 15);
  EXPECT_EQ(KraftSum(lengths, 15), uint64_t(1) << 15);

  std::vector<uint32_t> single(20, 0);
  single[7] = 5;
  std::vector<uint8_t> one = kovpack::BuildCodeLengths(single, 15);
  EXPECT_EQ(one[7], 1);
  EXPECT_EQ(KraftSum(one, 15), uint64_t(1) << 14);
}

// Canonical codes: shorter codes first, equal lengths in symbol order, and no
// code a prefix of another.
TEST(BuildCanonicalCodes, OrderedAndPrefixFree) {
  std::vector<uint8_t> lengths = {3, 0, 2, 3, 2, 4, 4, 3};
  std::vector<uint32_t> codes = kovpack::BuildCanonicalCodes(lengths);
  EXPECT_EQ(codes[2], 0b00u);
  EXPECT_EQ(codes[4], 0b01u);
  EXPECT_EQ(codes[0], 0b100u);
  EXPECT_EQ(codes[3], 0b101u);
  EXPECT_EQ(codes[7], 0b110u);
  EXPECT_EQ(codes[5], 0b1110u);
  EXPECT_EQ(codes[6], 0b1111u);
}

}  // namespace
