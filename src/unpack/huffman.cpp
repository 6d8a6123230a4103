#include "unpack/huffman.h"

#include <cstring>

void HuffmanTable::Clear() { std::memset(this, 0, sizeof(*this)); }

int FindCodeLength(const HuffmanTable& table, uint32_t v, int firstLength) {
  // The limits never decrease with the length, so the first length whose limit
  // lies above v is found by walking upwards from any length known to be small enough.
  int k = firstLength < 1 ? 1 : firstLength;
  while (k < 15 && v >= table.limits[k]) k++;
  return k;
}

uint32_t SymbolOfCode(const HuffmanTable& table, uint32_t v, int length) {
  uint32_t n = table.firstPos[length] + ((v - table.limits[length - 1]) >> (16 - length));
  if (n >= table.symbolCount) n = 0;
  return table.symbols[n];
}

namespace {

// Fills the lookup over the first kQuickBits bits. The codes of length k take
// the values from limits[k - 1] up to limits[k]; for k up to kQuickBits these
// bounds are whole prefixes, so the prefixes of each length are filled in one
// run, each symbol over 2^(kQuickBits - k) entries. Prefixes past them get
// their first possible length for the search.
void FillQuickTable(HuffmanTable* table) {
  constexpr int kQuickBits = HuffmanTable::kQuickBits;
  constexpr uint32_t kPrefixes = 1u << kQuickBits;
  constexpr uint32_t kSpan = 1u << (16 - kQuickBits);
  uint32_t prefix = 0;
  for (int k = 1; k <= kQuickBits; k++) {
    uint32_t low = table->limits[k - 1];
    for (; prefix < kPrefixes; prefix++) {
      uint32_t first = prefix * kSpan;
      uint32_t last = (first + kSpan - 1) & 0xFFFE;
      if (first < low || last >= table->limits[k]) break;
      uint32_t n = table->firstPos[k] + ((first - low) >> (16 - k));
      uint32_t symbol = table->symbols[n < table->symbolCount ? n : 0];
      table->quick[prefix] = uint16_t((symbol << 4) | uint32_t(k));
    }
  }
  int length = 1;
  for (; prefix < kPrefixes; prefix++) {
    length = FindCodeLength(*table, prefix * kSpan, length);
    table->quick[prefix] = uint16_t(length << 4);
  }
}

}  // namespace

void BuildHuffmanTable(const uint8_t* lengths, int count, HuffmanTable* table) {
  if (count > kMaxHuffmanSymbols) count = kMaxHuffmanSymbols;
  if (count < 0) count = 0;

  uint32_t lengthCount[16] = {};
  for (int i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
  lengthCount[0] = 0;

  table->limits[0] = 0;
  table->firstPos[0] = 0;
  uint32_t n = 0;
  for (int k = 1; k < 16; k++) {
    n = 2 * (n + lengthCount[k]);
    uint32_t limit = n << (15 - k);
    table->limits[k] = limit > 0xFFFF ? 0xFFFF : limit;
    table->firstPos[k] = table->firstPos[k - 1] + lengthCount[k - 1];
  }

  // Every stored index stays below `count`: the slots of each length start at
  // firstPos and there are no more symbols than entries.
  for (int i = 0; i < kMaxHuffmanSymbols; i++) table->symbols[i] = 0;
  uint32_t next[16];
  std::memcpy(next, table->firstPos, sizeof(next));
  for (int i = 0; i < count; i++) {
    if (lengths[i] == 0) continue;
    int length = lengths[i] & 15;
    table->symbols[next[length]++] = uint16_t(i);
  }
  table->symbolCount = uint32_t(count);

  FillQuickTable(table);
}
