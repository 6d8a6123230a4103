// Encoder → decoder round trips: whatever the packer writes, the module's
// decoder must give back byte for byte, at every level, solid or not.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers/lz_test_support.h"
#include "kovpack/lz_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes data(size);
  for (auto& b : data) b = uint8_t(random());
  return data;
}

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

}  // namespace
