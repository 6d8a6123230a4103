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

  constexpr int kQuickBits = HuffmanTable::kQuickBits;
  constexpr uint32_t kSpan = 1u << (16 - kQuickBits);
  int lowLength = 1;
  for (uint32_t prefix = 0; prefix < (1u << kQuickBits); prefix++) {
    uint32_t low = prefix * kSpan;
    uint32_t high = (low + kSpan - 1) & 0xFFFE;
    lowLength = FindCodeLength(*table, low, lowLength);
    int highLength = FindCodeLength(*table, high, lowLength);
    if (lowLength == highLength && lowLength <= kQuickBits)
      table->quick[prefix] = uint16_t((SymbolOfCode(*table, low, lowLength) << 4) | uint32_t(lowLength));
    else
      table->quick[prefix] = uint16_t(lowLength << 4);
  }
}
