// Bit input and Huffman tables: the exact bit positions and symbols the rest of
// the decoder is built on.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "helpers/lz_test_support.h"
#include "unpack/bit_reader.h"
#include "unpack/huffman.h"

namespace {

// Zeroing eight bytes past the data makes peeks beyond the end read zeros. Reset comes after the
// copy, so reading starts at bit 0 of the new bytes.
void Load(BitReader& reader, const std::vector<uint8_t>& bytes) {
  reader.Allocate();
  std::memset(reader.Buffer(), 0, bytes.size() + 8);
  std::memcpy(reader.Buffer(), bytes.data(), bytes.size());
  reader.Reset();
}

// Bits consumed from the start of the buffer: 8 per whole byte plus the bit offset in the current
// one.
int ConsumedBits(const BitReader& reader) { return reader.bytePos * 8 + reader.bitPos; }

// PeekBits returns the next 16 bits, most significant first, and leaves the position where
// SkipBits put it.
TEST(BitReader, PeekAtLastBitOfAByte) {
  BitReader reader;
  Load(reader, {0x01, 0xAB, 0xCD, 0xEF});
  reader.SkipBits(7);
  // The last bit of 0x01, then 0xAB, then the first seven bits of 0xCD.
  EXPECT_EQ(reader.PeekBits(), (1u << 15) | (0xABu << 7) | (0xCDu >> 1));
  EXPECT_EQ(ConsumedBits(reader), 7);
}

// A two-bit prefix picks the form. 00 takes 4 bits; 01 takes 8 bits when their high nibble is
// non-zero, otherwise 4 zero bits and a byte OR-ed into 0xFFFFFF00; 10 takes 16 bits and 11 takes
// 32.
TEST(BitReader, VariableLengthNumbers) {
  struct Case {
    const char* name;
    uint32_t prefixBits;
    int prefixCount;
    uint32_t expected;
    int consumed;
  };
  const Case cases[] = {
      {"00 then four bits", 0b000101, 6, 5, 6},
      {"01 then a non-zero nibble and a byte", 0b01'0011'0101'1010, 14, 0x35, 10},
      {"01 0000 then a byte", 0b01'0000'11111111, 14, 0xFFFFFFFF, 14},
      {"01 0000 then a small byte", 0b01'0000'00000001, 14, 0xFFFFFF01, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder bits;
    bits.Bits(3, 2);  // an offset, so that no case starts on a byte boundary
    bits.Bits(c.prefixBits, c.prefixCount);
    bits.Bits(0x5A5A, 16);
    BitReader reader;
    Load(reader, bits.Finish());
    // Skips the two-bit offset so each case reads from bit 2.
    reader.SkipBits(2);
    EXPECT_EQ(reader.ReadVarNumber(), c.expected);
    EXPECT_EQ(ConsumedBits(reader), 2 + c.consumed);
  }

  // 2+16 bits end at 18, then 2+32 more end at 52.
  StreamBuilder wide;
  wide.Bits(0b10, 2);
  wide.Bits(0xBEEF, 16);
  wide.Bits(0b11, 2);
  wide.Bits(0x1234, 16);
  wide.Bits(0x5678, 16);
  BitReader reader;
  Load(reader, wide.Finish());
  EXPECT_EQ(reader.ReadVarNumber(), 0xBEEFu);
  EXPECT_EQ(ConsumedBits(reader), 18);
  EXPECT_EQ(reader.ReadVarNumber(), 0x12345678u);
  EXPECT_EQ(ConsumedBits(reader), 52);
}

// The table search as the format describes it, without any lookup table.
struct Decoded {
  uint32_t symbol;
  int length;
};

class ReferenceTable {
 public:
  // count[0] is cleared so unused symbols take no codes. n is twice the count of codes up to
  // length k, so n<<(15-k) equals that count left-aligned to 16 bits, capped at 0xFFFF for full or
  // over-full sets. For lengths {1,1}, limits_[1] = 0xFFFF and firstPos_[1] = 0.
  explicit ReferenceTable(const std::vector<uint8_t>& lengths) : symbols_(lengths.size(), 0) {
    uint32_t count[16] = {};
    for (uint8_t l : lengths) count[l & 15]++;
    count[0] = 0;
    uint32_t n = 0;
    for (int k = 1; k < 16; k++) {
      n = 2 * (n + count[k]);
      limits_[k] = std::min<uint32_t>(n << (15 - k), 0xFFFF);
      firstPos_[k] = firstPos_[k - 1] + count[k - 1];
    }
    uint32_t next[16];
    std::memcpy(next, firstPos_, sizeof(next));
    for (uint32_t i = 0; i < lengths.size(); i++)
      if (lengths[i] != 0) symbols_[next[lengths[i] & 15]++] = i;
  }

  // Clearing bit 0 keeps v at or below 0xFFFE, under a capped limit, and k stops at 15. With all
  // lengths zero, every limit is 0, k reaches 15 and index (v>>1) stays under 0x8000; an index
  // past the end falls back to entry 0, so the result is symbol 0 with 15 bits.
  Decoded Decode(uint32_t peek) const {
    uint32_t v = peek & 0xFFFE;
    int k = 1;
    while (k < 15 && v >= limits_[k]) k++;
    uint32_t index = firstPos_[k] + ((v - limits_[k - 1]) >> (16 - k));
    if (index >= symbols_.size()) index = 0;
    return {symbols_[index], k};
  }

 private:
  uint32_t limits_[16] = {};
  uint32_t firstPos_[16] = {};
  std::vector<uint32_t> symbols_;
};

// One static reader is reloaded for each call. The trailing zero byte gives the reader room past
// the 16 input bits.
Decoded DecodeOne(const HuffmanTable& table, uint32_t first16) {
  static BitReader reader;
  Load(reader, {uint8_t(first16 >> 8), uint8_t(first16), 0});
  uint32_t symbol = DecodeSymbol(reader, table);
  return {symbol, ConsumedBits(reader)};
}

TEST(HuffmanTable, SmallTablesDecodeAsSpecified) {
  HuffmanTable table;
  const uint8_t two[] = {1, 1};
  BuildHuffmanTable(two, 2, &table);
  EXPECT_EQ(DecodeOne(table, 0x0000).symbol, 0u);
  EXPECT_EQ(DecodeOne(table, 0x8000).symbol, 1u);
  EXPECT_EQ(DecodeOne(table, 0x8000).length, 1);

  // All lengths zero: symbol 0 for any input, 15 bits consumed.
  const uint8_t none[6] = {};
  BuildHuffmanTable(none, 6, &table);
  for (uint32_t input : {0x0000u, 0x1234u, 0xFFFFu}) {
    EXPECT_EQ(DecodeOne(table, input).symbol, 0u);
    EXPECT_EQ(DecodeOne(table, input).length, 15);
  }

  // Lengths 1, 2, ..., 14, 15, 15: sixteen ones give the last 15-bit symbol.
  std::vector<uint8_t> deep(16);
  // Symbol 14 has fourteen ones then a zero and symbol 15 has fifteen ones, so 0xFFFC and 0xFFFF
  // pick them.
  for (int i = 0; i < 16; i++) deep[size_t(i)] = uint8_t(i < 15 ? i + 1 : 15);
  BuildHuffmanTable(deep.data(), 16, &table);
  EXPECT_EQ(DecodeOne(table, 0xFFFF).symbol, 15u);
  EXPECT_EQ(DecodeOne(table, 0xFFFF).length, 15);
  EXPECT_EQ(DecodeOne(table, 0xFFFC).symbol, 14u);
  EXPECT_EQ(DecodeOne(table, 0xFFFC).length, 15);
}

// The lookup table must give the same symbol and bit count as the search, for
// every input, for complete, incomplete and over-full length sets.
TEST(HuffmanTable, LookupAgreesWithSearchOnAnyLengths) {
  // A fixed seed keeps the sets the same on every run. 299 lengths of 9 are incomplete, and three
  // codes of length 1 are over-full.
  std::mt19937 random(11);
  std::vector<std::vector<uint8_t>> sets;
  sets.push_back(std::vector<uint8_t>(299, 9));
  std::vector<uint8_t> oversubscribed = {1, 1, 1, 2, 0, 3};
  sets.push_back(oversubscribed);
  for (int s = 0; s < 12; s++) {
    std::vector<uint8_t> lengths(size_t(random() % 298 + 2));
    int maxLength = 1 + int(random() % 15);
    for (auto& l : lengths) l = random() % 3 == 0 ? 0 : uint8_t(1 + random() % uint32_t(maxLength));
    sets.push_back(lengths);
  }
  HuffmanTable table;
  for (const auto& lengths : sets) {
    BuildHuffmanTable(lengths.data(), int(lengths.size()), &table);
    ReferenceTable reference(lengths);
    // Every 16-bit input is compared, including bits past the code that the decoder must ignore.
    for (uint32_t input = 0; input < 0x10000; input++) {
      Decoded expected = reference.Decode(input);
      Decoded actual = DecodeOne(table, input);
      ASSERT_EQ(actual.symbol, expected.symbol) << "input " << input << " of " << lengths.size() << " lengths";
      ASSERT_EQ(actual.length, expected.length) << "input " << input;
    }
  }
}

}  // namespace
