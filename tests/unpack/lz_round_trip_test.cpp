// Encoder → decoder round trips: whatever the packer writes, the module's
// decoder must give back byte for byte, at every level, solid or not.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers/lz_test_support.h"
#include "helpers/test_bytes.h"
#include "kovpack/lz_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like data: words from a small vocabulary, so that there are many
// matches at all sorts of distances.
Bytes TextBytes(size_t size, uint32_t seed) {
  static const char* kWords[] = {"window ", "match ", "literal ", "distance ", "length ", "table\n",
                                 "#include <", "int ",   "return ",  "struct ",   "{\n  ",   "};\n"};
  std::mt19937 random(seed);
  Bytes data;
  while (data.size() < size) {
    const char* word = kWords[random() % 12];
    data.insert(data.end(), word, word + std::strlen(word));
  }
  data.resize(size);
  return data;
}

// Machine-code-like data: a few repeated structures with varying fields.
Bytes BinaryBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes data;
  while (data.size() < size) {
    uint32_t field = random() % 4096;
    const uint8_t record[] = {0x48, 0x8B, 0x05, uint8_t(field), uint8_t(field >> 8), 0, 0, 0xE8,
                              uint8_t(random()), uint8_t(random() & 3), 0xFF, 0xFF};
    data.insert(data.end(), record, record + sizeof(record) - (random() % 3));
  }
  data.resize(size);
  return data;
}

void ExpectRoundTrip(const Bytes& data, int level) {
  kovpack::LzEncoder encoder(level);
  Bytes packed = encoder.EncodeFile(data.data(), data.size(), false);
  MemoryDecoder decoder;
  Bytes decoded = decoder.Decode(packed, data.size(), false);
  ASSERT_EQ(decoded.size(), data.size()) << "level " << level;
  EXPECT_TRUE(decoded == data) << "level " << level;
}

TEST(LzRoundTrip, KindsOfDataAtEveryLevel) {
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"text", TextBytes(300000, 1)},
      {"binary", BinaryBytes(300000, 2)},
      {"incompressible", RandomBytes(200000, 3)},
      {"run of one byte", Bytes(100000, 0x5A)},
      {"two-byte pattern", [] {
         Bytes d(70000);
         for (size_t i = 0; i < d.size(); i++) d[i] = uint8_t(i & 1 ? 0x12 : 0x34);
         return d;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int level = kovpack::LzEncoder::kFastest; level <= kovpack::LzEncoder::kBest; level++)
      ExpectRoundTrip(c.data, level);
  }
}

// Matches at the largest distance the window allows, and copies that cross
// the window's end many times over.
TEST(LzRoundTrip, AroundAndBeyondTheWindowSize) {
  constexpr size_t kWindow = 4u << 20;
  Bytes twice = RandomBytes(kWindow - 1, 4);
  twice.insert(twice.end(), twice.begin(), twice.end());
  for (int level : {1, 4}) {
    kovpack::LzEncoder encoder(level);
    Bytes packed = encoder.EncodeFile(twice.data(), twice.size(), false);
    EXPECT_LT(packed.size(), twice.size() * 6 / 10) << "the second half should be one long chain of matches";
    MemoryDecoder decoder;
    EXPECT_TRUE(decoder.Decode(packed, twice.size(), false) == twice) << level;
  }
  for (size_t size : {kWindow - 1, kWindow, kWindow + 1, 2 * kWindow + 12345}) {
    SCOPED_TRACE(size);
    Bytes data = TextBytes(size, uint32_t(size));
    for (size_t i = 0; i < size; i += 4099) data[i] = uint8_t(i >> 12);
    ExpectRoundTrip(data, 1);
  }
}

// Snippets repeated at the distances where the length bonus of long matches
// changes, both as short as a match there may be and longer.
TEST(LzRoundTrip, DistanceThresholds) {
  Bytes data = RandomBytes(1100000, 5);
  std::mt19937 random(6);
  size_t base = 1000;
  for (uint32_t distance : {8191u, 8192u, 262143u, 262144u}) {
    for (size_t length : {size_t(3 + (distance >= 8192) + (distance >= 262144)), size_t(40)}) {
      for (size_t i = 0; i < length; i++) data[base + distance + i] = data[base + i];
      base += 50;
    }
  }
  for (int level : {1, 3, 5}) ExpectRoundTrip(data, level);
}

// Many small files in solid groups: each file decodes after the ones before
// it, and a file repeating an earlier one costs almost nothing.
TEST(LzRoundTrip, SolidSequencesOfSmallFiles) {
  std::mt19937 random(7);
  std::vector<Bytes> files;
  for (int i = 0; i < 240; i++) {
    size_t size = random() % 5 == 0 ? 0 : random() % 3000;
    if (i % 10 == 9) files.push_back(files[size_t(i) - 5]);  // a copy of an earlier file
    else files.push_back(i % 17 == 5 ? RandomBytes(size, uint32_t(i)) : TextBytes(size, uint32_t(i)));
  }
  for (int level : {1, 3, 5}) {
    SCOPED_TRACE(level);
    kovpack::LzEncoder encoder(level);
    MemoryDecoder decoder;
    for (size_t i = 0; i < files.size(); i++) {
      bool continueSolid = i % 100 != 0;  // a new solid group every 100 files
      Bytes packed = encoder.EncodeFile(files[i].data(), files[i].size(), continueSolid);
      ASSERT_TRUE(decoder.Decode(packed, files[i].size(), continueSolid) == files[i]) << "file " << i;
      // The fastest level searches too little to be sure to find a whole file.
      if (level > 1 && i % 10 == 9 && continueSolid && files[i].size() > 500)
        EXPECT_LT(packed.size(), files[i].size() / 20 + 16) << "file " << i;
    }
  }
}

// Data whose statistics change gets new tables within a file and at the start
// of a solid file; each table set may be coded against the one before.
TEST(LzRoundTrip, StreamsWithSeveralTableSets) {
  Bytes mixed = TextBytes(400000, 8);
  Bytes noise = RandomBytes(300000, 9);
  Bytes code = BinaryBytes(400000, 10);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  mixed.insert(mixed.end(), code.begin(), code.end());
  for (int level : {1, 5}) {
    SCOPED_TRACE(level);
    kovpack::LzEncoder encoder(level);
    MemoryDecoder decoder;
    Bytes packed = encoder.EncodeFile(mixed.data(), mixed.size(), false);
    EXPECT_GE(encoder.statistics().tableSets, 3u);
    EXPECT_TRUE(decoder.Decode(packed, mixed.size(), false) == mixed);
    uint64_t before = encoder.statistics().tableSets;
    packed = encoder.EncodeFile(noise.data(), 100000, true);
    EXPECT_GT(encoder.statistics().tableSets, before);
    Bytes expected(noise.begin(), noise.begin() + 100000);
    EXPECT_TRUE(decoder.Decode(packed, expected.size(), true) == expected);
  }
}

// Records with recurring fields: the encoder uses every kind of match symbol.
TEST(LzRoundTrip, EveryMatchKindIsUsed) {
  Bytes data = BinaryBytes(500000, 12);
  Bytes text = TextBytes(200000, 13);
  data.insert(data.end(), text.begin(), text.end());
  for (int level : {1, 3, 5}) {
    SCOPED_TRACE(level);
    kovpack::LzEncoder encoder(level);
    Bytes packed = encoder.EncodeFile(data.data(), data.size(), false);
    const auto& stats = encoder.statistics();
    EXPECT_GT(stats.literals, 0u);
    EXPECT_GT(stats.longMatches, 0u);
    EXPECT_GT(stats.shortMatches, 0u);
    EXPECT_GT(stats.repeatMatches, 0u);
    EXPECT_GT(stats.repeatLastMatches, 0u);
    MemoryDecoder decoder;
    EXPECT_TRUE(decoder.Decode(packed, data.size(), false) == data);
  }
}

}  // namespace

namespace {

// A reused encoder forgets the earlier streams: a new stream comes out byte for
// byte as from a fresh encoder, whatever was coded before it (small and large
// files, one stream or a solid run of them), so packing stays deterministic.
TEST(LzEncoderReuse, NewStreamIsIndependentOfEarlierOnes) {
  const Bytes next = BinaryBytes(50000, 9);
  const struct {
    int level;
    size_t earlierSize;
    int earlierFiles;
  } cases[] = {
      {1, 3000, 1},  {1, 70000, 1},  {1, 5u << 20, 1}, {3, 40000, 3},
      {4, 3000, 1},  {4, 70000, 2},  {5, 3000, 1},     {5, 300000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", " << c.earlierFiles << " x " << c.earlierSize);
    kovpack::LzEncoder reused(c.level);
    // Earlier files of the same words in another order: a position left over
    // from them would offer matches that the next file's own bytes do not.
    Bytes earlier = BinaryBytes(c.earlierSize, 8);
    for (int i = 0; i < c.earlierFiles; i++) reused.EncodeFile(earlier.data(), earlier.size(), i > 0);
    Bytes packed = reused.EncodeFile(next.data(), next.size(), false);
    EXPECT_TRUE(packed == kovpack::LzEncoder(c.level).EncodeFile(next.data(), next.size(), false));
  }
}

}  // namespace
