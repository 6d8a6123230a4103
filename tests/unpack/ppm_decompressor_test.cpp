// PPM blocks through the module's Decompressor: the escape codes, PPM matches
// in the shared window, switches between PPM and LZ blocks within a file, and
// solid streams that mix both. LZ parts are written bit by bit under uniform
// 9-bit main codes, where main symbol s has the code s.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers/lz_test_support.h"
#include "support/crc32.h"
#include "kovpack/ppm_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"install ", "folder ", "setup ", "file ", "the ", "path ", "\r\n", "= ",
                                       "value ",   "[main]",  "copy ",  "to ",   "of ",  "a ",    "0",    "1"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const char* w = kWords[std::min(rng() % 16, rng() % 16)];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

Bytes Random(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = uint8_t(rng());
  return out;
}

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// LZ literals under uniform tables, then a marker: a new block follows.
Bytes LzLiteralsThenNewBlock(const Bytes& literals) {
  StreamBuilder lz;
  lz.Tables(UniformLengths());
  for (uint8_t b : literals) lz.Symbol(0, b);
  lz.Symbol(0, 256);
  lz.Bits(1, 1);
  return lz.Finish();
}

TEST(PpmDecompressor, WholeFilesWithMatchesAcrossTheWindowEnd) {
  // Over 4 MiB, with long repeats: PPM matches copy across the window's end
  // and the window is flushed many times between PPM steps.
  Bytes block = Random(300000, 1);
  Bytes data = Text(200000, 2);
  while (data.size() < (5u << 20)) {
    Append(data, block);
    Append(data, Text(50000, uint32_t(data.size())));
  }
  kovpack::PpmFileOptions options;
  options.settings = {4, 16};
  options.minMatchLength = 64;
  options.minRunLength = 16;
  kovpack::PpmFilePacker packer(options);
  Bytes packed;
  ASSERT_TRUE(packer.PackFile(data.data(), data.size(), false, &packed));
  EXPECT_GT(packer.matchCount(), 10000u);

  MemoryDecoder m;
  EXPECT_TRUE(m.Decode(packed, data.size(), false) == data);
  InitCrc32Table();
  EXPECT_EQ(m.io.unpackedCrc, Crc32(0xFFFFFFFF, data.data(), data.size()));
  // A shorter declared size cuts the output there.
  EXPECT_TRUE(m.Decode(packed, 1000, false) == Bytes(data.begin(), data.begin() + 1000));
}

// One file: a PPM block, an LZ block that copies from the PPM output, and a
// PPM block that continues the first one's model and copies from the LZ output.
TEST(PpmDecompressor, FileSwitchesFromPpmToLzAndBack) {
  Bytes partA = Text(40000, 11), partB = Random(3000, 12), partC = Text(30000, 13);
  kovpack::PpmEncoder ppm;
  Bytes packed;
  ppm.StartBlock(&packed, true, {6, 4}, 2);
  for (uint8_t b : partA) ppm.EncodeLiteral(b);
  ppm.SwitchToLz();

  StreamBuilder lz;
  lz.Tables(UniformLengths());
  for (uint8_t b : partB) lz.Symbol(0, b);
  lz.Symbol(0, 263);  // a short match: distance 1 + 2 (extra bits), length 2
  lz.Bits(2, 2);
  lz.Symbol(0, 256);
  lz.Bits(1, 1);  // a new block follows
  Append(packed, lz.Finish());
  Bytes expected = partA;
  Append(expected, partB);
  for (int i = 0; i < 2; i++) expected.push_back(expected[expected.size() - 3]);

  ppm.StartBlock(&packed, false, {6, 4}, 0x7F);  // the model goes on; a new escape byte
  for (uint8_t b : partC) ppm.EncodeLiteral(b);
  ppm.EncodeMatch(200, uint32_t(partC.size() + 1500));  // back into the LZ block's bytes
  ppm.EndOfFile();
  Append(expected, partC);
  for (int i = 0; i < 200; i++) expected.push_back(expected[expected.size() - partC.size() - 1500]);

  MemoryDecoder m;
  EXPECT_TRUE(m.Decode(packed, expected.size(), false) == expected);
  EXPECT_EQ(m.decoder.ppmEscape, 0x7F);
}

// A solid stream of four files: PPM, LZ (keeping its tables), then PPM again
// (after a new-block marker under the kept tables, the model continuing from
// the first file), then PPM with matches into the LZ file.
TEST(PpmDecompressor, SolidStreamMixesPpmAndLzFiles) {
  Bytes file1 = Text(60000, 21), file2 = Random(5000, 22), file3 = Text(20000, 23);
  kovpack::PpmEncoder ppm;

  Bytes packed1;
  ppm.StartBlock(&packed1, true, {8, 2}, 2);
  for (uint8_t b : file1) ppm.EncodeLiteral(b);
  ppm.EndOfFile();

  StreamBuilder lz;
  lz.Tables(UniformLengths());
  for (uint8_t b : file2) lz.Symbol(0, b);
  lz.EndOfFile(true);
  Bytes packed2 = lz.Finish();

  StreamBuilder marker;  // the decoder still holds the LZ tables: symbol 256, then "new block"
  marker.Bits(256, 9);
  marker.Bits(1, 1);
  Bytes packed3 = marker.Finish();
  ppm.StartBlock(&packed3, false, {8, 2}, 2);
  for (uint8_t b : file3) ppm.EncodeLiteral(b);
  ppm.EndOfFile();

  Bytes packed4;
  ppm.StartBlock(&packed4, false, {8, 2}, 2);
  ppm.EncodeMatch(287, uint32_t(file3.size() + 4000));
  ppm.EncodeMatch(259, 1);
  ppm.EndOfFile();
  Bytes file4(file2.begin() + 1000, file2.begin() + 1287);
  file4.insert(file4.end(), 259, file4.back());

  MemoryDecoder m;
  EXPECT_TRUE(m.Decode(packed1, file1.size(), false) == file1);
  EXPECT_TRUE(m.Decode(packed2, file2.size(), true) == file2);
  EXPECT_TRUE(m.Decode(packed3, file3.size(), true) == file3);
  EXPECT_TRUE(m.Decode(packed4, file4.size(), true) == file4);

  // Out of the solid stream the continuing blocks find no model.
  MemoryDecoder alone;
  EXPECT_TRUE(alone.Decode(packed4, file4.size(), false).empty());
}

// Damaged PPM data stops the file; the model is left minimal (1 MiB, order 2).
TEST(PpmDecompressor, DamagedDataStopsTheFileAndLeavesAMinimalModel) {
  Bytes data = Text(100000, 31);
  kovpack::PpmFileOptions options;
  options.settings = {16, 8};
  kovpack::PpmFilePacker packer(options);
  Bytes packed;
  ASSERT_TRUE(packer.PackFile(data.data(), data.size(), false, &packed));
  std::mt19937 rng(32);
  int minimal = 0;
  for (int trial = 0; trial < 20; trial++) {
    Bytes damaged = packed;
    size_t at = 10 + rng() % (packed.size() - 10);
    for (size_t i = at; i < at + 16 && i < damaged.size(); i++) damaged[i] = uint8_t(rng());
    MemoryDecoder m;
    Bytes out = m.Decode(damaged, data.size(), false);
    EXPECT_LE(out.size(), data.size());
    if (m.decoder.ppm.MemorySize() == (1u << 20)) {
      minimal++;
      EXPECT_EQ(m.decoder.ppm.MaxOrder(), 2);
      EXPECT_EQ(m.decoder.codingMode, Decompressor::CodingMode::Lz);
    }
  }
  EXPECT_GT(minimal, 0);
}

// A model failure in a solid stream: the file keeps what was decoded before it,
// and the next file starts from the minimal model (1 MiB, order 2) under the
// escape byte the failed block set. The next file is coded against a fresh
// order-2 model in 1 MiB, sent as a block that continues the model.
TEST(PpmDecompressor, NextSolidFileContinuesFromTheMinimalModelAfterAFailure) {
  Bytes partA = Text(5000, 41);
  Bytes packed1 = LzLiteralsThenNewBlock(partA);
  // A new order-6 model in 4 MiB with escape byte 0x7F, and a code value of all
  // ones: the first count in the 256-symbol context equals its scale (257).
  Append(packed1, {0xE5, 0x03, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF});

  Bytes partB = Text(20000, 42);
  for (size_t i = 0; i < partB.size(); i += 97) partB[i] = 0x7F;  // escape-byte literals
  kovpack::PpmEncoder ppm;
  Bytes coded;
  ppm.StartBlock(&coded, true, {2, 1}, 0x7F);
  ASSERT_TRUE((coded == Bytes{0xE1, 0x00, 0x7F}));
  for (uint8_t b : partB) ppm.EncodeLiteral(b);
  ppm.EncodeMatch(100, uint32_t(partB.size() + 2000));  // back into the first file's bytes
  ppm.EndOfFile();
  ASSERT_TRUE(ppm.ok());
  Bytes packed2 = {0x80};  // continue the model, keep the escape byte
  packed2.insert(packed2.end(), coded.begin() + 3, coded.end());
  Bytes expected2 = partB;
  for (int i = 0; i < 100; i++) expected2.push_back(partA[partA.size() - 2000 + i]);

  MemoryDecoder m;
  EXPECT_TRUE(m.Decode(packed1, partA.size() + 100, false) == partA);
  EXPECT_EQ(m.decoder.ppm.MemorySize(), 1u << 20);
  EXPECT_EQ(m.decoder.ppm.MaxOrder(), 2);
  EXPECT_EQ(m.decoder.codingMode, Decompressor::CodingMode::Lz);
  EXPECT_FALSE(m.decoder.tablesRead);
  EXPECT_EQ(m.decoder.ppmEscape, 0x7F);
  EXPECT_TRUE(m.Decode(packed2, expected2.size(), true) == expected2);
  InitCrc32Table();
  EXPECT_EQ(m.io.unpackedCrc, Crc32(0xFFFFFFFF, expected2.data(), expected2.size()));

  // Out of the solid stream, the same block finds no model and gives nothing.
  MemoryDecoder alone;
  EXPECT_TRUE(alone.Decode(packed2, expected2.size(), false).empty());
}

}  // namespace
