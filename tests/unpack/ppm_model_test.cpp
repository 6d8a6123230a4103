// The PPM model: the packer's encoder and the module's decoder drive the same
// model from the two ends of the range coder, so round trips check that both
// sides take the same steps (including every restart when memory runs out);
// the header and the first coded intervals are checked against exact bytes.
// Streams are decoded by the module's Decompressor, escape codes, matches,
// filter records and block switches included.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers/lz_test_support.h"
#include "kovpack/filter_programs.h"
#include "kovpack/filter_record_writer.h"
#include "kovpack/filter_transforms.h"
#include "kovpack/ppm_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Room for more output than expected: decoding must stop at the stream's own
// end-of-file code, not at the declared size.
constexpr size_t kSlack = 1000;

// Decodes one file's stream (continuing a solid stream with `solid`) and
// returns what was written.
Bytes DecodeStream(MemoryDecoder& m, const Bytes& packed, size_t expectedSize, bool solid = false) {
  return m.Decode(packed, expectedSize + kSlack, solid);
}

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
    MemoryDecoder m;
    EXPECT_TRUE(DecodeStream(m, packed, c.data.size()) == c.data);
    EXPECT_EQ(m.decoder.ppm.MaxOrder(), c.order);
    EXPECT_EQ(m.decoder.ppm.MemorySize(), c.megabytes << 20);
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

  MemoryDecoder m;
  EXPECT_TRUE(DecodeStream(m, packed, data.size()) == data);
  EXPECT_EQ(m.decoder.ppm.MemoryRestarts(), restarts);
}

TEST(PpmRoundTrip, EveryOrderTheHeaderCanExpress) {
  Bytes data = MakeText(40000, 13);
  Bytes binary = MakeBinary(10000, 14);
  data.insert(data.end(), binary.begin(), binary.end());
  for (int order = 2; order <= 64; order = order < 16 ? order + 1 : order + 3) {
    SCOPED_TRACE(order);
    ASSERT_EQ(kovpack::PpmHeaderOrder(order), order);
    MemoryDecoder m;
    EXPECT_TRUE(DecodeStream(m, Pack(data, order, 1), data.size()) == data);
    EXPECT_EQ(m.decoder.ppm.MaxOrder(), order);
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

  MemoryDecoder m;
  Bytes out = DecodeStream(m, packed, 2);
  EXPECT_EQ(std::string(out.begin(), out.end()), "ab");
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

  text.insert(text.end(), all.begin(), all.end());
  MemoryDecoder m;
  EXPECT_TRUE(DecodeStream(m, packed, text.size()) == text);
  EXPECT_EQ(m.decoder.ppmEscape, 0);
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

  MemoryDecoder m;
  EXPECT_TRUE(DecodeStream(m, packed, expected.size()) == expected);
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

  MemoryDecoder m;
  EXPECT_TRUE(DecodeStream(m, packed, data.size()) == data);
}

// Filter records coded through the model reach the decoder's filter table byte
// for byte: the filtered blocks come out restored. The three records take the
// three length forms (in the flags byte, in one more byte, in two more bytes).
TEST(PpmBlocks, FilterRecordsPassThroughTheModel) {
  const Bytes original = MakeBinary(60000, 51);
  Bytes data = original;
  struct Block {
    uint32_t start, length;
    size_t globalDataSize;
  };
  const Block blocks[] = {{1000, 20000, 0}, {30000, 10000, 0}, {45000, 12000, 300}};
  kovpack::FilterRecordWriter writer;
  writer.Reset();
  std::vector<Bytes> records;
  for (const Block& b : blocks) {
    Bytes block(data.begin() + b.start, data.begin() + b.start + b.length);
    ASSERT_TRUE(kovpack::ForwardDelta(block, 4));
    std::copy(block.begin(), block.end(), data.begin() + b.start);
    kovpack::FilterUse use;
    use.blockStart = b.start;
    use.blockLength = b.length;
    use.bytecode = kovpack::StandardFilterBytecode(StandardFilterKind::DELTA);
    use.registers[0] = 4;  // channels
    use.registerMask = 1;
    use.globalData = MakeRandom(b.globalDataSize, b.start);
    records.push_back(writer.Record(use));
  }
  std::vector<int> lengthCodes;
  for (const Bytes& r : records) lengthCodes.push_back(r[0] & 7);
  EXPECT_LT(lengthCodes[1], 6);  // the program's number only
  EXPECT_EQ(lengthCodes[0], 6);  // the program: a length byte
  EXPECT_EQ(lengthCodes[2], 7);  // 300 bytes of global data: two length bytes

  kovpack::PpmEncoder encoder;
  Bytes packed;
  encoder.StartBlock(&packed, true, {4, 1}, 2);
  size_t next = 0;
  for (size_t i = 0; i < data.size(); i++) {
    if (next < records.size() && i == blocks[next].start) {
      encoder.EncodeFilterRecord(records[next].data(), records[next].size());
      next++;
    }
    encoder.EncodeLiteral(data[i]);
  }
  encoder.EndOfFile();

  MemoryDecoder m;
  EXPECT_TRUE(DecodeStream(m, packed, original.size()) == original);
}

// A switch to LZ ends the block exactly where the coder's last byte was
// written: the LZ block header that follows is read from the next byte.
TEST(PpmBlocks, SwitchEndsTheBlockAtItsLastByte) {
  Bytes part1 = MakeText(50000, 61), part2 = MakeBinary(30000, 62), part3 = MakeText(20000, 63);
  Bytes part4 = MakeRandom(3000, 64);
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
  StreamBuilder lz;  // LZ literals to the end of the file
  lz.Tables(UniformLengths());
  for (uint8_t b : part4) lz.Symbol(0, b);
  lz.EndOfFile();
  Bytes lzBytes = lz.Finish();
  packed.insert(packed.end(), lzBytes.begin(), lzBytes.end());

  Bytes all = part1;
  for (const Bytes* part : {&part2, &part3, &part4}) all.insert(all.end(), part->begin(), part->end());
  MemoryDecoder m;
  EXPECT_TRUE(DecodeStream(m, packed, all.size()) == all);
  EXPECT_EQ(m.decoder.ppm.MaxOrder(), 3);
  EXPECT_EQ(m.decoder.codingMode, Decompressor::CodingMode::Lz);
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

  MemoryDecoder m;
  EXPECT_TRUE(DecodeStream(m, packed1, first.size()) == first);
  EXPECT_TRUE(DecodeStream(m, packed2, second.size(), true) == second);
  EXPECT_TRUE(DecodeStream(m, packed3, third.size(), true) == third);

  // Alone, the continuing block finds no model: the header is refused.
  MemoryDecoder alone;
  EXPECT_TRUE(DecodeStream(alone, packed3, third.size()).empty());
  EXPECT_EQ(alone.decoder.ppm.MemorySize(), 0u);
}

// Damaged streams end decoding within the declared size; after a model failure
// the decoder is left with the minimal model (1 MiB, order 2) that a
// continuing block can use.
TEST(PpmBadInput, GarbageAndTruncationEndDecoding) {
  Bytes data = MakeText(100000, 81);
  Bytes packed = Pack(data, 16, 2);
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
    MemoryDecoder m;
    Bytes out = m.Decode(damaged, data.size(), false);
    EXPECT_LE(out.size(), data.size());
    if (m.decoder.ppm.MemorySize() == (1u << 20)) {
      failures++;
      EXPECT_EQ(m.decoder.ppm.MaxOrder(), 2);
      EXPECT_EQ(m.decoder.codingMode, Decompressor::CodingMode::Lz);
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
