// The PPM model: the packer's encoder and the module's decoder drive the same
// model from the two ends of the range coder, so round trips check that both
// sides take the same steps (including every restart when memory runs out);
// the header and the first coded intervals are checked against exact bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers/ppm_stream_decoder.h"
#include "kovpack/ppm_encoder.h"

namespace {

using Stop = PpmStreamDecoder::Stop;
using Bytes = std::vector<uint8_t>;

// Word salad with a skewed vocabulary and line structure, like prose or code.
Bytes MakeText(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ",     "model ",  "context ", "of ",     "a ",       "symbol ",
                                       "escape ",  "and ",    "to ",      "order ",  "memory ",  "unit ",
                                       "restart ", "(x, y) ", "= 0;",     "return ", "static ",  "int ",
                                       "{",        "}",       "\n",       "\n    ", "// note ", "value_"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const char* w = kWords[std::min<uint32_t>(rng() % 24, rng() % 24)];
    out.insert(out.end(), w, w + std::strlen(w));
    if (rng() % 7 == 0) out.push_back(static_cast<uint8_t>('0' + rng() % 10));
  }
  out.resize(size);
  return out;
}

// Fixed-size little-endian records with slowly changing fields and noise.
Bytes MakeBinary(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  uint32_t counter = 1000;
  while (out.size() < size) {
    counter += rng() % 3;
    uint32_t fields[4] = {counter, counter * 4 + 0x400000, uint32_t(rng() % 16), uint32_t(0xFFFF0000u | (rng() & 0xFF))};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(fields);
    out.insert(out.end(), p, p + sizeof(fields));
  }
  out.resize(size);
  return out;
}

Bytes MakeRandom(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

Bytes Pack(const Bytes& data, int order, uint32_t megabytes, kovpack::PpmFilePacker* packer = nullptr) {
  kovpack::PpmFileOptions options;
  options.settings = {order, megabytes};
  kovpack::PpmFilePacker local(options);
  if (packer == nullptr) packer = &local;
  Bytes packed;
  EXPECT_TRUE(packer->PackFile(data.data(), data.size(), false, &packed));
  return packed;
}

TEST(PpmRoundTrip, TextBinaryAndRandomData) {
  struct Case {
    const char* name;
    Bytes data;
    int order;
    uint32_t megabytes;
  };
  const Case cases[] = {
      {"text", MakeText(300000, 1), 6, 8},       {"text, high order", MakeText(200000, 2), 22, 16},
      {"binary", MakeBinary(300000, 3), 4, 4},   {"binary, high order", MakeBinary(200000, 4), 16, 8},
      {"random", MakeRandom(200000, 5), 8, 4},   {"empty", Bytes(), 6, 1},
      {"one byte", Bytes{'x'}, 2, 1},            {"one symbol repeated", Bytes(100000, 'z'), 64, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packed = Pack(c.data, c.order, c.megabytes);
    PpmStreamDecoder decoder;
    EXPECT_EQ(decoder.DecodeFile(packed, false), Stop::EndOfFile);
    EXPECT_TRUE(decoder.output == c.data);
    EXPECT_EQ(decoder.model.MaxOrder(), c.order);
    EXPECT_EQ(decoder.model.MemorySize(), c.megabytes << 20);
  }
}

TEST(PpmRoundTrip, CompressesTextAndKeepsRandomDataNearItsSize) {
  Bytes text = MakeText(300000, 7);
  EXPECT_LT(Pack(text, 6, 8).size(), text.size() / 4);
  Bytes noise = MakeRandom(100000, 8);
  EXPECT_LT(Pack(noise, 6, 8).size(), noise.size() + noise.size() / 20);
}

// With 1 MiB and a high order the model runs out of memory again and again; the
// decoder must restart at exactly the same symbols as the encoder.
TEST(PpmRoundTrip, SmallMemoryRestartsManyTimesOnBothSides) {
  Bytes data = MakeText(1200000, 11);
  Bytes binary = MakeBinary(400000, 12);
  data.insert(data.end(), binary.begin(), binary.end());
  kovpack::PpmFileOptions options;
  options.settings = {64, 1};
  kovpack::PpmFilePacker packer(options);
  Bytes packed = Pack(data, 64, 1, &packer);
  uint32_t restarts = packer.encoder().MemoryRestarts();
  EXPECT_GE(restarts, 10u);

  PpmStreamDecoder decoder;
  EXPECT_EQ(decoder.DecodeFile(packed, false), Stop::EndOfFile);
  EXPECT_TRUE(decoder.output == data);
  EXPECT_EQ(decoder.model.MemoryRestarts(), restarts);
}

TEST(PpmRoundTrip, EveryOrderTheHeaderCanExpress) {
  Bytes data = MakeText(40000, 13);
  Bytes binary = MakeBinary(10000, 14);
  data.insert(data.end(), binary.begin(), binary.end());
  for (int order = 2; order <= 64; order = order < 16 ? order + 1 : order + 3) {
    SCOPED_TRACE(order);
    ASSERT_EQ(kovpack::PpmHeaderOrder(order), order);
    PpmStreamDecoder decoder;
    EXPECT_EQ(decoder.DecodeFile(Pack(data, order, 1), false), Stop::EndOfFile);
    EXPECT_TRUE(decoder.output == data);
    EXPECT_EQ(decoder.model.MaxOrder(), order);
  }
  EXPECT_EQ(kovpack::PpmHeaderOrder(18), 16);
  EXPECT_EQ(kovpack::PpmHeaderOrder(21), 19);
}

// The first symbols of a fresh model are coded in the order-0 context, where
// every symbol starts with frequency 1 (sum 257) and a coded one gains 4 and
// moves in front of a less frequent neighbour. Coding "ab" and the end of file
// (escape 2, code 2) takes the intervals below, which a plain carry-less range
// coder turns into the expected bytes.
TEST(PpmCoder, FirstSymbolsGiveTheExactBytes) {
  struct Interval {
    uint32_t low, high, scale;
  };
  const Interval intervals[] = {
      {97, 98, 257},   // 'a': 97 symbols of frequency 1 before it
      {102, 103, 261}, // 'b': 96 ones, 'a' (5) at 96, '`' at 97
      {2, 3, 265},     // the escape byte 2
      {1, 6, 269},     // code 2: the escape byte moved in front of symbol 1
  };
  Bytes expected = {0xA1, 0x00};  // PPM, new model of order 2, 1 MiB
  uint32_t low = 0, range = 0xFFFFFFFF;
  for (const Interval& i : intervals) {
    range /= i.scale;
    low += range * i.low;
    range *= i.high - i.low;
    while ((low ^ (low + range)) < (1u << 24) || (range < (1u << 15) && ((range = (0 - low) & 0x7FFF), true))) {
      expected.push_back(static_cast<uint8_t>(low >> 24));
      low <<= 8;
      range <<= 8;
    }
  }
  for (int k = 0; k < 4; k++, low <<= 8) expected.push_back(static_cast<uint8_t>(low >> 24));

  kovpack::PpmEncoder encoder;
  Bytes packed;
  encoder.StartBlock(&packed, true, {2, 1}, kovpack::kPpmInitialEscape);
  encoder.EncodeLiteral('a');
  encoder.EncodeLiteral('b');
  encoder.EndOfFile();
  EXPECT_EQ(packed, expected);

  PpmStreamDecoder decoder;
  EXPECT_EQ(decoder.DecodeFile(packed, false), Stop::EndOfFile);
  EXPECT_EQ(std::string(decoder.output.begin(), decoder.output.end()), "ab");
}

// Hand-made block headers: the flags byte, the memory byte, the escape byte,
// then the range decoder's four bytes.
class PpmHeaderTest : public ::testing::Test {
 protected:
  PpmHeaderTest() {
    reader.Allocate();
    model.AttachInput(&reader, nullptr, nullptr);
  }
  bool Start(const Bytes& header) {
    reader.Reset();
    std::memset(reader.Buffer(), 0, BitReader::kBufferSize);
    std::memcpy(reader.Buffer(), header.data(), header.size());
    return model.StartPpmBlock(&escape);
  }
  BitReader reader;
  PpmModel model;
  int escape = 2;
};

TEST_F(PpmHeaderTest, OrderMemoryAndEscapeFields) {
  struct Case {
    Bytes header;
    int order;
    uint32_t megabytes;
    int escape;
    int32_t headerBytes;
  };
  const Case cases[] = {
      {{0xBF, 0x00}, 64, 1, 2, 2},         // order field 31: 16 + 16 * 3
      {{0xAF, 0x00}, 16, 1, 2, 2},         // order field 15
      {{0xB0, 0x00}, 19, 1, 2, 2},         // order field 16: the first step of 3
      {{0xE5, 0x03, 0x07}, 6, 4, 7, 3},    // bit 6: a new escape byte
      {{0xA1, 0xFF}, 2, 256, 2, 2},        // the largest memory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    escape = 2;
    EXPECT_TRUE(Start(c.header));
    EXPECT_EQ(model.MaxOrder(), c.order);
    EXPECT_EQ(model.MemorySize(), c.megabytes << 20);
    EXPECT_EQ(escape, c.escape);
    EXPECT_EQ(reader.bytePos, c.headerBytes + 4);
  }
}

TEST_F(PpmHeaderTest, ContinuingNeedsMemoryAndOrderOneFreesIt) {
  EXPECT_FALSE(Start({0x80}));  // continue, but no model yet
  EXPECT_TRUE(Start({0xA5, 0x01}));
  EXPECT_TRUE(Start({0xC0, 0x09}));  // continue with escape 9
  EXPECT_EQ(escape, 9);
  EXPECT_EQ(model.MaxOrder(), 6);
  EXPECT_FALSE(Start({0xA0, 0x00}));  // order 1 is refused and frees the memory
  EXPECT_EQ(model.MemorySize(), 0u);
  EXPECT_FALSE(Start({0x80}));
  model.ResetPpmMinimal();
  EXPECT_EQ(model.MemorySize(), 1u << 20);
  EXPECT_EQ(model.MaxOrder(), 2);
  EXPECT_TRUE(Start({0x80}));
}

TEST(PpmEscape, EscapeByteLiteralsAndEscapeChanges) {
  Bytes text = MakeText(60000, 21);
  kovpack::PpmEncoder encoder;
  Bytes packed;
  // 'e' is the most common letter: many literals need the escape code 1.
  encoder.StartBlock(&packed, true, {6, 2}, 'e');
  for (uint8_t b : text) encoder.EncodeLiteral(b);
  // Every byte value once, under another escape byte in the next block.
  encoder.SwitchToLz();
  encoder.StartBlock(&packed, false, {6, 2}, 0);
  Bytes all;
  for (int i = 0; i < 256; i++) all.push_back(static_cast<uint8_t>(i));
  for (uint8_t b : all) encoder.EncodeLiteral(b);
  encoder.EndOfFile();

  PpmStreamDecoder decoder;
  EXPECT_EQ(decoder.DecodeFile(packed, false), Stop::EndOfFile);
  text.insert(text.end(), all.begin(), all.end());
  EXPECT_TRUE(decoder.output == text);
  EXPECT_EQ(decoder.escape, 0);
  EXPECT_EQ(kovpack::ChoosePpmEscape(all.data(), all.size(), 7), 7);  // a tie keeps the current one
  EXPECT_EQ(kovpack::ChoosePpmEscape(text.data(), 1000, 'e'), 0);  // the first byte value it lacks
}

TEST(PpmMatches, MatchesAndRunsCopyEarlierOutput) {
  Bytes prefix = MakeRandom(5000, 31);
  kovpack::PpmEncoder encoder;
  Bytes packed;
  encoder.StartBlock(&packed, true, {8, 4}, 0x55);
  for (uint8_t b : prefix) encoder.EncodeLiteral(b);
  Bytes expected = prefix;
  auto copy = [&](uint32_t length, uint32_t distance) {
    encoder.EncodeMatch(length, distance);
    for (uint32_t i = 0; i < length; i++) expected.push_back(expected[expected.size() - distance]);
  };
  copy(287, 4999);  // the longest match, from the start
  copy(32, 2);      // the shortest, overlapping itself
  copy(259, 1);     // the longest run
  copy(4, 1);       // the shortest run
  copy(100, 5300);
  encoder.EncodeLiteral(0x55);
  expected.push_back(0x55);
  encoder.EndOfFile();

  PpmStreamDecoder decoder;
  EXPECT_EQ(decoder.DecodeFile(packed, false), Stop::EndOfFile);
  EXPECT_TRUE(decoder.output == expected);
}

TEST(PpmMatches, PackerUsesMatchesForLongRepeats) {
  Bytes block = MakeRandom(20000, 41);
  Bytes data;
  for (int i = 0; i < 4; i++) data.insert(data.end(), block.begin(), block.end());
  data.insert(data.end(), 3000, 0);
  kovpack::PpmFileOptions options;
  options.settings = {6, 8};
  options.minMatchLength = 64;
  options.minRunLength = 32;
  kovpack::PpmFilePacker packer(options);
  Bytes packed;
  ASSERT_TRUE(packer.PackFile(data.data(), data.size(), false, &packed));
  EXPECT_GT(packer.matchCount(), 200u);
  EXPECT_LT(packed.size(), block.size() + block.size() / 4);

  PpmStreamDecoder decoder;
  EXPECT_EQ(decoder.DecodeFile(packed, false), Stop::EndOfFile);
  EXPECT_TRUE(decoder.output == data);
}

TEST(PpmBlocks, FilterRecordsPassThroughTheModel) {
  const Bytes records[] = {
      {0x82, 0x11, 0x22, 0x33},                 // flags with length 3
      {0x16, 0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},  // length 7 + 5
  };
  Bytes longRecord = {0x07, 0x01, 0x2C};  // length code 8: 0x012C = 300 bytes
  Bytes body = MakeRandom(300, 51);
  longRecord.insert(longRecord.end(), body.begin(), body.end());

  kovpack::PpmEncoder encoder;
  Bytes packed;
  encoder.StartBlock(&packed, true, {4, 1}, 2);
  encoder.EncodeLiteral('x');
  for (const Bytes& r : records) encoder.EncodeFilterRecord(r.data(), r.size());
  encoder.EncodeFilterRecord(longRecord.data(), longRecord.size());
  encoder.EncodeLiteral('y');
  encoder.EndOfFile();

  PpmStreamDecoder decoder;
  EXPECT_EQ(decoder.DecodeFile(packed, false), Stop::EndOfFile);
  EXPECT_EQ(std::string(decoder.output.begin(), decoder.output.end()), "xy");
  ASSERT_EQ(decoder.filterRecords.size(), 3u);
  EXPECT_EQ(decoder.filterRecords[0], records[0]);
  EXPECT_EQ(decoder.filterRecords[1], records[1]);
  EXPECT_EQ(decoder.filterRecords[2], longRecord);
}

// A switch to LZ ends the block exactly where the coder's last byte was
// written: the next block header starts right after it.
TEST(PpmBlocks, SwitchEndsTheBlockAtItsLastByte) {
  Bytes part1 = MakeText(50000, 61), part2 = MakeBinary(30000, 62), part3 = MakeText(20000, 63);
  kovpack::PpmEncoder encoder;
  Bytes packed;
  encoder.StartBlock(&packed, true, {8, 4}, 2);
  for (uint8_t b : part1) encoder.EncodeLiteral(b);
  encoder.SwitchToLz();
  encoder.StartBlock(&packed, false, {8, 4}, 2);  // the same model goes on
  for (uint8_t b : part2) encoder.EncodeLiteral(b);
  encoder.SwitchToLz();
  encoder.StartBlock(&packed, true, {3, 2}, 2);  // a new model
  for (uint8_t b : part3) encoder.EncodeLiteral(b);
  encoder.SwitchToLz();
  size_t ppmEnd = packed.size();
  packed.push_back(0x00);  // an LZ block header starts here
  packed.push_back(0x00);

  PpmStreamDecoder decoder;
  EXPECT_EQ(decoder.DecodeFile(packed, false), Stop::LzBlock);
  EXPECT_EQ(decoder.lzBlockOffset, ppmEnd);
  Bytes all = part1;
  all.insert(all.end(), part2.begin(), part2.end());
  all.insert(all.end(), part3.begin(), part3.end());
  EXPECT_TRUE(decoder.output == all);
  EXPECT_EQ(decoder.model.MaxOrder(), 3);
}

// In a solid archive the model, the escape byte and the match history carry
// over: the second file's block continues the model and cannot be decoded alone.
TEST(PpmBlocks, SolidFilesContinueTheModel) {
  Bytes first = MakeText(80000, 71);
  Bytes second(first.begin() + 1000, first.begin() + 31000);  // long matches into the first file
  Bytes third = MakeBinary(20000, 72);
  kovpack::PpmFileOptions options;
  options.settings = {8, 4};
  options.minMatchLength = 64;
  kovpack::PpmFilePacker packer(options);
  Bytes packed1, packed2, packed3;
  ASSERT_TRUE(packer.PackFile(first.data(), first.size(), false, &packed1));
  ASSERT_TRUE(packer.PackFile(second.data(), second.size(), true, &packed2));
  ASSERT_TRUE(packer.PackFile(third.data(), third.size(), true, &packed3));
  EXPECT_LT(packed2.size(), 1000u);
  EXPECT_EQ(packed2[0] & 0x20, 0);  // no new model

  PpmStreamDecoder decoder;
  EXPECT_EQ(decoder.DecodeFile(packed1, false), Stop::EndOfFile);
  EXPECT_TRUE(decoder.output == first);
  EXPECT_EQ(decoder.DecodeFile(packed2, true), Stop::EndOfFile);
  EXPECT_TRUE(decoder.output == second);
  EXPECT_EQ(decoder.DecodeFile(packed3, true), Stop::EndOfFile);
  EXPECT_TRUE(decoder.output == third);

  PpmStreamDecoder alone;
  EXPECT_EQ(alone.DecodeFile(packed3, false), Stop::HeaderRefused);
}

// Damaged streams end decoding; after a model failure the decoder is left with
// the minimal model (1 MiB, order 2) that a continuing block can use.
TEST(PpmBadInput, GarbageAndTruncationEndDecoding) {
  Bytes packed = Pack(MakeText(100000, 81), 16, 2);
  std::mt19937 rng(82);
  int failures = 0;
  for (int trial = 0; trial < 60; trial++) {
    Bytes damaged = packed;
    if (trial % 2 == 0) {
      damaged.resize(3 + rng() % (packed.size() - 3));
    } else {
      size_t at = 6 + rng() % (packed.size() - 6);
      for (size_t i = at; i < std::min(damaged.size(), at + 1 + rng() % 64); i++) damaged[i] = uint8_t(rng());
    }
    PpmStreamDecoder decoder;
    Stop stop = decoder.DecodeFile(damaged, false);
    if (stop == Stop::ModelFailure && decoder.model.MemorySize() == (1u << 20)) {
      failures++;
      EXPECT_EQ(decoder.model.MaxOrder(), 2);
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
