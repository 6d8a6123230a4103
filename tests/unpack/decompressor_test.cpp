// Exact decoder rules, on streams built bit by bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "helpers/lz_test_support.h"
#include "kovpack/filter_programs.h"
#include "kovpack/filter_record_writer.h"
#include "kovpack/lz_encoder.h"
#include "support/crc32.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kMain = 0, kDistance = 1, kLow = 2, kRepeatLength = 3;

// Distance slots as the format lists them: 4 slots without extra bits, two for
// each count 1..15, 14 with 16 and 12 with 18 extra bits.
struct DistanceSlotTable {
  uint32_t base[60];
  int bits[60];
  DistanceSlotTable() {
    int slot = 0;
    uint32_t next = 0;
    auto add = [&](int count, int extra) {
      for (int i = 0; i < count; i++, slot++) {
        base[slot] = next;
        bits[slot] = extra;
        next += 1u << extra;
      }
    };
    add(4, 0);
    for (int extra = 1; extra <= 15; extra++) add(2, extra);
    add(14, 16);
    add(12, 18);
  }
};
const DistanceSlotTable kSlots;

enum class Low { Explicit, RepeatMarker, NotCoded };

// A long match with a length slot below 8 (length = slot + 3 before the bonus).
void LongMatch(StreamBuilder& s, int lengthSlot, uint32_t distance, Low low = Low::Explicit) {
  s.Symbol(kMain, 271 + lengthSlot);
  uint32_t value = distance - 1;
  int slot = 59;
  while (kSlots.base[slot] > value) slot--;
  s.Symbol(kDistance, slot);
  uint32_t extra = value - kSlots.base[slot];
  int bits = kSlots.bits[slot];
  if (bits == 0) return;
  if (slot <= 9) {
    s.Bits(extra, bits);
    return;
  }
  if (bits > 4) s.Bits(extra >> 4, bits - 4);
  if (low == Low::Explicit) s.Symbol(kLow, int(extra & 15));
  if (low == Low::RepeatMarker) s.Symbol(kLow, 16);
}

void Literals(StreamBuilder& s, Bytes& expected, size_t count) {
  for (size_t i = 0; i < count; i++) {
    uint8_t byte = uint8_t((i * 7 + i / 251) & 0xFF);
    s.Symbol(kMain, byte);
    expected.push_back(byte);
  }
}

void Copy(Bytes& out, uint32_t length, uint32_t distance) {
  for (uint32_t i = 0; i < length; i++) out.push_back(out[out.size() - distance]);
}

TEST(Decompressor, RepeatLastMatchNeedsAnEarlierMatch) {
  StreamBuilder s;
  s.Tables(UniformLengths());
  s.Symbol(kMain, 258);  // fresh file: nothing to repeat
  s.Symbol(kMain, 'x');
  s.Symbol(kMain, 'y');
  LongMatch(s, 0, 2);    // length 3, distance 2: "xyx"
  s.Symbol(kMain, 'z');
  s.Symbol(kMain, 258);  // length 3, distance 2 again: "xzx"
  s.EndOfFile();
  MemoryDecoder decoder;
  Bytes out = decoder.Decode(s.Finish(), 100, false);
  EXPECT_EQ(std::string(out.begin(), out.end()), "xyxyxzxzx");
}

// Long matches grow by one at distance 8192 and by two at 262144; a repeated
// distance never does.
TEST(Decompressor, LengthBonusAtDistanceThresholds) {
  const struct {
    uint32_t distance;
    uint32_t bonus;
  } cases[] = {{8191, 0}, {8192, 1}, {262143, 1}, {262144, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    StreamBuilder s;
    Bytes expected;
    s.Tables(UniformLengths());
    Literals(s, expected, c.distance);
    LongMatch(s, 2, c.distance);  // coded length 5
    Copy(expected, 5 + c.bonus, c.distance);
    s.Symbol(kMain, 259);              // the same distance as a repeat
    s.Symbol(kRepeatLength, 3);        // length 3 + 2
    Copy(expected, 5, c.distance);
    s.EndOfFile();
    MemoryDecoder decoder;
    Bytes out = decoder.Decode(s.Finish(), expected.size() + 10, false);
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
  }
}

// Low-distance symbol 16 reuses the last explicit low part for this match and
// the next fifteen matches with a distance slot above 9, which then code no
// low symbol at all.
TEST(Decompressor, LowDistanceRepeat) {
  StreamBuilder s;
  Bytes expected;
  s.Tables(UniformLengths());
  Literals(s, expected, 300);
  LongMatch(s, 1, 32 + 1 + 5);  // slot 10, low part 5
  Copy(expected, 4, 38);
  LongMatch(s, 1, 32 + 1 + 5, Low::RepeatMarker);
  Copy(expected, 4, 38);
  for (int i = 0; i < 15; i++) {
    uint32_t distance = 48 + 1 + 5 + 16 * uint32_t(i % 2);  // slot 11, low part 5
    LongMatch(s, 0, distance, Low::NotCoded);
    Copy(expected, 3, distance);
  }
  LongMatch(s, 0, 200 + 1, Low::Explicit);  // the sixteenth reads its low part again
  Copy(expected, 3, 201);
  LongMatch(s, 0, 7);  // a distance slot up to 9 never has a low symbol
  Copy(expected, 3, 7);
  s.EndOfFile();
  MemoryDecoder decoder;
  Bytes out = decoder.Decode(s.Finish(), expected.size() + 10, false);
  EXPECT_TRUE(out == expected);
}

// Three codes of length one: the rule decodes bit 0 as 'A' and bit 1 as 'B',
// and the third symbol can never come out. Decoding ends where the input does.
TEST(Decompressor, InconsistentLengthsDecodeByTheRule) {
  std::vector<uint8_t> lengths(404, 0);
  lengths['A'] = 1;
  lengths['B'] = 1;
  lengths['C'] = 1;
  StreamBuilder s;
  s.Tables(lengths);
  const char* bits = "0110100111010";
  for (const char* p = bits; *p; p++) s.Bits(*p == '1', 1);
  Bytes stream = s.Finish();
  MemoryDecoder decoder;
  Bytes out = decoder.Decode(stream, std::strlen(bits), false);
  EXPECT_EQ(std::string(out.begin(), out.end()), "ABBABAABBBABA");
}

TEST(Decompressor, OutputStopsAtTheDeclaredSize) {
  StreamBuilder s;
  s.Tables(UniformLengths());
  for (char c : std::string("declared")) s.Symbol(kMain, c);
  LongMatch(s, 7, 8);  // ten more bytes
  s.EndOfFile();
  MemoryDecoder decoder;
  Bytes out = decoder.Decode(s.Finish(), 4, false);
  EXPECT_EQ(std::string(out.begin(), out.end()), "decl");
  EXPECT_EQ(decoder.io.unpackedBytesWritten, 4u);
  EXPECT_EQ(~decoder.io.unpackedCrc, ~Crc32(0xFFFFFFFF, "decl", 4));
}

TEST(Decompressor, OnlyVersions29And36AreDecoded) {
  StreamBuilder s;
  s.Tables(UniformLengths());
  s.Symbol(kMain, 'v');
  s.EndOfFile();
  Bytes stream = s.Finish();
  for (int version : {20, 26, 29, 36, 50}) {
    MemoryDecoder decoder;
    Bytes out = decoder.Decode(stream, 1, false, version);
    EXPECT_EQ(out.size(), version == 29 || version == 36 ? 1u : 0u) << version;
  }
}

// Bit 14 of the end-of-file marker decides whether the next solid file starts
// with the same tables (clear) or with a table set of its own (set); either way
// it may copy from the first file's bytes.
TEST(Decompressor, SolidFilesContinueTablesAndWindow) {
  for (bool keepTables : {true, false}) {
    SCOPED_TRACE(keepTables);
    StreamBuilder first;
    first.Tables(UniformLengths());
    for (char c : std::string("solid!")) first.Symbol(kMain, c);
    first.EndOfFile(keepTables);

    StreamBuilder second;
    if (keepTables) second.UseTables(UniformLengths());
    else second.Tables(UniformLengths());
    second.Symbol(kMain, '+');
    LongMatch(second, 3, 7);  // "solid!" from the first file
    second.EndOfFile();

    MemoryDecoder decoder;
    Bytes out1 = decoder.Decode(first.Finish(), 6, false);
    EXPECT_EQ(std::string(out1.begin(), out1.end()), "solid!");
    Bytes out2 = decoder.Decode(second.Finish(), 7, true);
    EXPECT_EQ(std::string(out2.begin(), out2.end()), "+solid!");
  }
}

// A new table set in the middle of a file, coded as changes to the lengths of
// the one before.
TEST(Decompressor, NewTablesWithinAFile) {
  std::vector<uint8_t> second = UniformLengths();
  second['q'] = 2;
  second[256] = 3;
  second[300] = 0;
  StreamBuilder s;
  s.Tables(UniformLengths());
  s.Symbol(kMain, 'p');
  s.NewTablesMarker();
  std::vector<uint8_t> first = UniformLengths();
  s.Tables(second, &first);
  s.Symbol(kMain, 'q');
  s.Symbol(kMain, 'r');
  s.EndOfFile();
  MemoryDecoder decoder;
  Bytes out = decoder.Decode(s.Finish(), 10, false);
  EXPECT_EQ(std::string(out.begin(), out.end()), "pqr");
}

// Matches whose destination or source runs over the end of the 4 MiB window,
// and matches from as far back as the window reaches.
TEST(Decompressor, CopiesWrapAroundTheWindow) {
  constexpr uint32_t kWindow = 4u << 20;
  StreamBuilder s;
  Bytes expected;
  s.Tables(UniformLengths());
  Literals(s, expected, 600);
  // Fill the window up to a few bytes before its end with long copies.
  while (expected.size() + 260 < kWindow - 40) {
    LongMatch(s, 7, 599);  // length 10
    Copy(expected, 10, 599);
  }
  while (expected.size() < kWindow - 5) Literals(s, expected, 1);
  LongMatch(s, 5, 3);     // length 8 from 3 back: the destination wraps
  Copy(expected, 8, 3);
  LongMatch(s, 7, 12);    // the source starts before the end: it wraps
  Copy(expected, 10, 12);
  LongMatch(s, 7, 1000);  // an ordinary copy from before the wrap
  Copy(expected, 10, 1000);
  // Distances close to the window size read the bytes just ahead of the
  // write position, which the copy itself is about to overwrite.
  for (uint32_t distance : {kWindow - 1, kWindow - 5, kWindow - 9, kWindow}) {
    for (int lengthSlot : {2, 7}) {
      LongMatch(s, lengthSlot, distance);
      Copy(expected, uint32_t(lengthSlot) + 3 + 2, distance);
    }
    Literals(s, expected, 3);
  }
  s.EndOfFile();
  MemoryDecoder decoder;
  Bytes out = decoder.Decode(s.Finish(), expected.size(), false);
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(std::equal(out.begin() + kWindow - 2000, out.end(), expected.begin() + kWindow - 2000));
  EXPECT_TRUE(out == expected);
}

// Every copy equals the byte-by-byte definition, whatever the positions:
// near the window's ends, overlapping, from just behind or from a whole window
// back. The decoder's block copies must never differ from it.
TEST(Decompressor, CopyMatchEqualsTheBytewiseRule) {
  constexpr uint32_t kWindow = 4u << 20;
  MemoryStream io;
  Decompressor decoder(&io);
  decoder.InitDecompressor();
  uint8_t* window = decoder.window.get();
  std::mt19937 random(21);
  for (uint32_t i = 0; i < kWindow; i++) window[i] = uint8_t(random());
  Bytes reference(window, window + kWindow);

  auto near = [&](uint32_t center) { return (center + kWindow - 300 + random() % 600) % kWindow; };
  for (int trial = 0; trial < 20000; trial++) {
    uint32_t start = trial % 3 == 0 ? near(0) : trial % 3 == 1 ? near(kWindow / 2) : uint32_t(random()) % kWindow;
    uint32_t length = 2 + uint32_t(random()) % 286;
    uint32_t distance;
    switch (trial % 4) {
      case 0: distance = 1 + uint32_t(random()) % 20; break;
      case 1: distance = kWindow - uint32_t(random()) % 300; break;
      case 2: distance = 1 + uint32_t(random()) % 300; break;
      default: distance = 1 + uint32_t(random()) % kWindow; break;
    }
    decoder.writePos = start;
    decoder.CopyMatch(length, distance);
    uint32_t pos = start;
    for (uint32_t i = 0; i < length; i++, pos = (pos + 1) % kWindow)
      reference[pos] = reference[(pos + kWindow - distance % kWindow) % kWindow];
    ASSERT_EQ(decoder.writePos, pos);
    for (uint32_t i = 0, p = start; i < length + 20; i++, p = (p + 1) % kWindow)
      ASSERT_EQ(window[p], reference[p]) << "start " << start << " length " << length << " distance " << distance;
  }
}

// Damaged headers stop decoding before any output and never read or write
// outside the buffers.
TEST(Decompressor, DamagedHeadersGiveNoOutput) {
  StreamBuilder repeatFirst;
  repeatFirst.Bits(0, 2);
  for (int i = 0; i < 20; i++) repeatFirst.Bits(5, 4);
  repeatFirst.Bits(16, 5);  // "repeat the previous length" with none before it
  repeatFirst.Bits(0, 3);
  for (int i = 0; i < 400; i++) repeatFirst.Bits(9, 5);

  StreamBuilder truncated;
  truncated.Tables(UniformLengths());
  Bytes cut = truncated.Finish();
  cut.resize(cut.size() / 2);

  const struct {
    const char* name;
    Bytes stream;
  } cases[] = {
      {"empty", {}},
      {"repeat code first", repeatFirst.Finish()},
      {"header cut short", cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDecoder decoder;
    EXPECT_TRUE(decoder.Decode(c.stream, 1000, false).empty());
  }
}

// A filter whose block is longer than the window can ever hold keeps the
// flush at its start. Decoding must stop there rather than let the window
// wrap over the bytes not yet written.
TEST(Decompressor, StopsWhenAFilterHoldsTheFlushBack) {
  constexpr uint32_t kWindow = 4u << 20;
  constexpr uint32_t kBlockStart = 1000;
  std::mt19937 random(5);
  Bytes data(kWindow + kWindow / 4);
  for (uint8_t& b : data) b = uint8_t('a' + random() % 16);

  kovpack::FilterUse use;
  use.blockStart = kBlockStart;
  use.blockLength = 0xFFFFFFF0;
  use.bytecode = kovpack::StandardFilterBytecode(StandardFilterKind::DELTA);
  kovpack::FilterRecordWriter writer;
  kovpack::LzEncoder encoder(kovpack::LzEncoder::kFastest);
  Bytes packed = encoder.EncodeFile(data.data(), data.size(), false, {{kBlockStart, writer.Record(use)}});

  MemoryDecoder decoder;
  Bytes out = decoder.Decode(packed, data.size(), false);
  EXPECT_TRUE(out == Bytes(data.begin(), data.begin() + kBlockStart));
  // The unwritten bytes from the block start on are still in the window.
  EXPECT_EQ(decoder.decoder.flushedPos, kBlockStart);
  const uint8_t* window = decoder.decoder.window.get();
  EXPECT_TRUE(std::equal(window + kBlockStart, window + kBlockStart + 100000, data.begin() + kBlockStart));
}

TEST(Decompressor, RefillMovesTheBufferOnlyPastHalfway) {
  Bytes input(70000);
  for (size_t i = 0; i < input.size(); i++) input[i] = uint8_t(i * 13);
  for (int32_t position : {16384, 16385}) {
    SCOPED_TRACE(position);
    MemoryStream io;
    Decompressor decoder(&io);
    io.SetInput(input.data(), input.size());
    ASSERT_TRUE(decoder.RefillInput());
    ASSERT_EQ(decoder.inputEnd, 32768);
    decoder.reader.bytePos = position;
    ASSERT_TRUE(decoder.RefillInput());
    if (position == 16384) {
      EXPECT_EQ(decoder.reader.bytePos, 16384);
      EXPECT_EQ(decoder.inputEnd, 32768);
      EXPECT_EQ(decoder.reader.Buffer()[16384], input[16384]);
    } else {
      // The unread 16383 bytes move to the front; the rest is filled up to a
      // multiple of 16 bytes per request.
      EXPECT_EQ(decoder.reader.bytePos, 0);
      EXPECT_EQ(decoder.inputEnd, 16383 + ((32768 - 16383) & ~15));
      EXPECT_EQ(decoder.reader.Buffer()[0], input[16385]);
      EXPECT_EQ(decoder.reader.Buffer()[16383], input[32768]);
    }
    EXPECT_EQ(decoder.refillBorder, decoder.inputEnd - 30);
  }
}

}  // namespace
